#include "platform/sheets/xlsx/Relationships.h"

#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/XmlPart.h"

#include <cstring>

namespace sheets::xlsx {

namespace {

std::string_view folderOf(std::string_view partName)
{
    const auto slash = partName.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : partName.substr(0, slash + 1);
}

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
        if (mode && std::strcmp(mode, "External") == 0)
            return;
        const char* id = attributes.find("Id");
        const char* type = attributes.find("Type");
        const char* target = attributes.find("Target");
        if (!id || !type || !target)
            return;
        if (m_relationships.size() == limits::kMaxRelationships)
            fail("The part " + m_partName + " has more than " + std::to_string(limits::kMaxRelationships) +
                 " relationships.");
        const std::string_view typeUri(type);
        if (std::strlen(id) > limits::kMaxNameBytes || typeUri.size() > limits::kMaxNameBytes ||
            std::strlen(target) > limits::kMaxNameBytes)
            fail("The part " + m_partName + " has a relationship with an overlong attribute.");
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
    std::string path;
    if (target.starts_with('/'))
        target.remove_prefix(1);
    else
        path = folderOf(sourcePart);
    while (!target.empty()) {
        const auto slash = target.find('/');
        const std::string_view segment = target.substr(0, slash);
        target = slash == std::string_view::npos ? std::string_view{} : target.substr(slash + 1);
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (path.empty())
                return {};
            path.erase(path.rfind('/', path.size() - 2) + 1);
            continue;
        }
        path.append(segment);
        if (slash != std::string_view::npos)
            path.push_back('/');
    }
    return path;
}

std::string relationshipsPartName(std::string_view sourcePart)
{
    const std::string_view folder = folderOf(sourcePart);
    return std::string(folder) + "_rels/" + std::string(sourcePart.substr(folder.size())) + ".rels";
}

std::vector<Relationship> readRelationships(const ZipPackage& package, std::string_view sourcePart)
{
    const std::string partName = relationshipsPartName(sourcePart);
    if (!package.contains(partName))
        return {};
    ZipPart part = package.open(partName, limits::kMaxSmallPartBytes);
    RelationshipsHandler handler(sourcePart, partName);
    parseXmlPart(part, handler);
    return handler.take();
}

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
