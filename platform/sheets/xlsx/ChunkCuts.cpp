#include "platform/sheets/xlsx/ChunkCuts.h"

#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/ZipPackage.h"

#include <algorithm>
#include <cctype>

namespace sheets::xlsx {

namespace {

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

enum class RowTag { Numbered, Unnumbered, Unfinished };

// Reads the attributes of the start tag whose name ends at text[at].
RowTag readRowTag(std::string_view text, std::size_t at)
{
    for (;;) {
        while (at < text.size() && isXmlSpace(text[at]))
            ++at;
        if (at == text.size())
            return RowTag::Unfinished;
        if (text[at] == '>' || text[at] == '/')
            return RowTag::Unnumbered;
        const std::size_t nameStart = at;
        while (at < text.size() && text[at] != '=' && !isXmlSpace(text[at]) && text[at] != '>')
            ++at;
        std::string_view name = text.substr(nameStart, at - nameStart);
        if (const auto colon = name.rfind(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        while (at < text.size() && isXmlSpace(text[at]))
            ++at;
        if (at == text.size())
            return RowTag::Unfinished;
        if (text[at] != '=')
            return RowTag::Unnumbered; // not well-formed: the chunk's parse will say so
        ++at;
        while (at < text.size() && isXmlSpace(text[at]))
            ++at;
        if (at == text.size())
            return RowTag::Unfinished;
        const char quote = text[at];
        if (quote != '"' && quote != '\'')
            return RowTag::Unnumbered;
        const std::size_t close = text.find(quote, at + 1);
        if (close == std::string_view::npos)
            return RowTag::Unfinished;
        if (name == "r")
            return RowTag::Numbered;
        at = close + 1;
    }
}

} // namespace

namespace {

enum class CutTag { Cut, Skip, Unsafe, Unfinished };

// The first start tag named name at or after from that judge, given the text and where the
// name ends, takes for a cut.
template<class Judge>
std::size_t findTagCut(std::string_view text, std::string_view name, std::size_t from, std::size_t& resume, bool& unsafe,
                    Judge&& judge)
{
    // A tag this long is left to the parse of the part as a whole, which limits tags.
    constexpr std::size_t kMaxTagBytes = limits::kMaxXmlTokenBytes / 4;
    for (std::size_t at = text.find(name, from); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const std::size_t nameEnd = at + name.size();
        if (nameEnd == text.size()) {
            resume = at;
            return std::string_view::npos;
        }
        const char next = text[nameEnd];
        if (!isXmlSpace(next) && next != '>' && next != '/')
            continue; // another element, such as <rowBreaks>
        switch (judge(text, nameEnd)) {
        case CutTag::Cut: return at;
        case CutTag::Skip: continue;
        case CutTag::Unsafe: unsafe = true; return std::string_view::npos;
        case CutTag::Unfinished:
            unsafe = text.size() - at > kMaxTagBytes;
            resume = at;
            return std::string_view::npos;
        }
    }
    // The text may end in the first letters of a start tag.
    resume = std::max(from, text.size() - std::min(text.size(), name.size() - 1));
    return std::string_view::npos;
}

} // namespace

std::size_t findRowCut(std::string_view text, std::size_t from, std::size_t& resume, bool& unsafe)
{
    return findTagCut(text, "<row", from, resume, unsafe, [](std::string_view text, std::size_t nameEnd) {
        switch (readRowTag(text, nameEnd)) {
        case RowTag::Numbered: return CutTag::Cut;
        case RowTag::Unnumbered: return CutTag::Unsafe;
        case RowTag::Unfinished: return CutTag::Unfinished;
        }
        return CutTag::Unsafe;
    });
}

std::size_t findItemCut(std::string_view text, std::size_t from, std::size_t& resume, bool& unsafe)
{
    return findTagCut(text, "<si", from, resume, unsafe, [](std::string_view, std::size_t) { return CutTag::Cut; });
}

bool startsAsUtf8(std::string_view head)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (head.starts_with(kByteOrderMark))
        head.remove_prefix(kByteOrderMark.size());
    if (!head.starts_with("<?xml"))
        return head.starts_with('<'); // UTF-16 starts with a byte order mark or a zero byte
    const std::string_view declaration = head.substr(0, head.find("?>"));
    const std::size_t encoding = declaration.find("encoding");
    if (encoding == std::string_view::npos)
        return true;
    std::string_view value = declaration.substr(encoding + 8);
    while (!value.empty() && (isXmlSpace(value.front()) || value.front() == '=' || value.front() == '"' ||
                              value.front() == '\''))
        value.remove_prefix(1);
    value = value.substr(0, std::min(value.find_first_of("\"'"), value.size()));
    constexpr std::string_view kUtf8 = "utf-8";
    return value.size() == kUtf8.size() && std::equal(value.begin(), value.end(), kUtf8.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

bool cutIntoChunks(ZipPart& part, std::size_t chunkBytes, FindCut findCut,
                   const std::function<void(std::string_view xml, bool first, bool last)>& take)
{
    const std::size_t maxChunkBytes = std::max(kMaxChunkBytes, 2 * chunkBytes);
    std::string pending;
    std::size_t searched = 0; // the bytes of pending searched for a cut, to be searched no more
    bool first = true;
    for (;;) {
        const std::size_t size = pending.size();
        pending.resize(size + limits::kReadChunkBytes);
        const std::size_t count = part.read(pending.data() + size, limits::kReadChunkBytes);
        pending.resize(size + count);
        if (count == 0) {
            take(pending, first, true);
            return true;
        }
        if (first && size == 0 && !startsAsUtf8(pending))
            return false;
        // Each chunk ends before the first row start tag at or after chunkBytes; never at its first byte.
        std::size_t start = 0;
        for (;;) {
            const std::string_view rest = std::string_view(pending).substr(start);
            if (rest.size() <= chunkBytes)
                break;
            bool unsafe = false;
            const std::size_t cut = findCut(rest, std::max(searched, chunkBytes), searched, unsafe);
            if (unsafe)
                return false;
            if (cut == std::string_view::npos) {
                if (rest.size() > maxChunkBytes)
                    return false;
                break;
            }
            take(rest.substr(0, cut), first, false);
            first = false;
            start += cut;
            searched = 0;
        }
        pending.erase(0, start);
    }
}

} // namespace sheets::xlsx
