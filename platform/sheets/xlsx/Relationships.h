#pragma once

#include "platform/sheets/xlsx/ZipPackage.h"

#include <string>
#include <string_view>
#include <vector>

namespace sheets::xlsx {

// The part a relationship target names: relative to the folder of the source part, or absolute
// when it begins with "/". "." and ".." are resolved; empty when it leaves the package.
std::string resolvePartName(std::string_view sourcePart, std::string_view target);

// Where the relationships of a part are kept: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
// The package's own relationships have the source "".
std::string relationshipsPartName(std::string_view sourcePart);

struct Relationship {
    std::string id;
    std::string type;     // the last segment of the type URI, the same in both namespaces
    std::string partName; // the resolved target
};

// The internal relationships of a part, or none when it has no relationships part.
std::vector<Relationship> readRelationships(const ZipPackage& package, std::string_view sourcePart);

const Relationship* findByType(const std::vector<Relationship>& relationships, std::string_view type);
const Relationship* findById(const std::vector<Relationship>& relationships, std::string_view id);

} // namespace sheets::xlsx
