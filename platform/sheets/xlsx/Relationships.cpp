/*
 * Finds the parts that a part of the package refers to. readRelationships works out the name of
 * the relationships part, parses it through a handler that collects the usable entries, and
 * returns them with their targets already resolved to part names. The two find functions then
 * search that list, so callers never handle relative paths or full type URIs. Names are built on
 * folderOf, which splits off the folder of the source part.
 */
#include "platform/sheets/xlsx/Relationships.h"

#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/XmlPart.h"

#include <cstring>

namespace sheets::xlsx {

namespace {

// The trailing slash stays with the folder: "xl/workbook.xml" gives "xl/", and a name without a
// slash gives an empty folder.
std::string_view folderOf(std::string_view partName)
{
    const auto slash = partName.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : partName.substr(0, slash + 1);
}

// Keeps a view and a reference to its constructor arguments, so both strings must outlive the
// handler.
class RelationshipsHandler : public XmlHandler {
public:
    RelationshipsHandler(std::string_view sourcePart, const std::string& partName)
        : m_sourcePart(sourcePart), m_partName(partName)
    {
    }

    std::vector<Relationship> take() { return std::move(m_relationships); }

    void startElement(std::string_view name, const XmlAttributes& attributes) override
    {
        if (name != "Relationship")
            return;
        const char* mode = attributes.find("TargetMode");
        // An external target lies outside the package and has no part name to resolve.
        if (mode && std::strcmp(mode, "External") == 0)
            return;
        const char* id = attributes.find("Id");
        const char* type = attributes.find("Type");
        const char* target = attributes.find("Target");
        if (!id || !type || !target)
            return;
        // Checked before adding, so a part with exactly the limit still reads and the next one
        // fails.
        if (m_relationships.size() == limits::kMaxRelationships)
            fail("The part " + m_partName + " has more than " + std::to_string(limits::kMaxRelationships) +
                 " relationships.");
        const std::string_view typeUri(type);
        if (std::strlen(id) > limits::kMaxNameBytes || typeUri.size() > limits::kMaxNameBytes ||
            std::strlen(target) > limits::kMaxNameBytes)
            fail("The part " + m_partName + " has a relationship with an overlong attribute.");
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so such a type is kept whole.
        // A target that leaves the package is still listed, with an empty part name.
        m_relationships.push_back(
            {id, std::string(typeUri.substr(typeUri.rfind('/') + 1)), resolvePartName(m_sourcePart, target)});
    }

    void endElement(std::string_view) override {}

private:
    std::string_view m_sourcePart;
    const std::string& m_partName;
    std::vector<Relationship> m_relationships;
};

} // namespace

std::string resolvePartName(std::string_view sourcePart, std::string_view target)
{
    std::vector<std::string_view> segments;
    // Appends the segments of a path to those gathered so far; false when ".." has nothing left to
    // remove. From "xl/worksheets/" the target "../media/a.png" drops "worksheets" and leaves
    // "xl/media/a.png".
    const auto follow = [&segments](std::string_view path) {
        while (!path.empty()) {
            const auto slash = path.find('/');
            const std::string_view segment = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
            if (segment == "..") {
                if (segments.empty())
                    return false;
                segments.pop_back();
            } else if (!segment.empty() && segment != ".") {
                segments.push_back(segment);
            }
        }
        return true;
    };
    if (!target.starts_with('/') && !follow(folderOf(sourcePart)))
        return {};
    if (!follow(target))
        return {};
    std::string partName;
    for (const std::string_view segment : segments) {
        if (!partName.empty())
            partName.push_back('/');
        partName.append(segment);
    }
    return partName;
}

std::string relationshipsPartName(std::string_view sourcePart)
{
    // The source "" has an empty folder and an empty file name, which gives "_rels/.rels".
    const std::string_view folder = folderOf(sourcePart);
    return std::string(folder) + "_rels/" + std::string(sourcePart.substr(folder.size())) + ".rels";
}

std::vector<Relationship> readRelationships(const ZipPackage& package, std::string_view sourcePart)
{
    const std::string partName = relationshipsPartName(sourcePart);
    if (!package.contains(partName))
        return {};
    RelationshipsHandler handler(sourcePart, partName);
    parseSmallPart(package, partName, handler);
    return handler.take();
}

// The first match wins; the pointer is into the caller's vector and lasts only as long as its
// elements stay in place.
const Relationship* findByType(const std::vector<Relationship>& relationships, std::string_view type)
{
    for (const Relationship& relationship : relationships) {
        if (relationship.type == type)
            return &relationship;
    }
    return nullptr;
}

const Relationship* findById(const std::vector<Relationship>& relationships, std::string_view id)
{
    for (const Relationship& relationship : relationships) {
        if (relationship.id == id)
            return &relationship;
    }
    return nullptr;
}

} // namespace sheets::xlsx
