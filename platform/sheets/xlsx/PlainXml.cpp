#include "platform/sheets/xlsx/PlainXml.h"

#include "platform/sheets/xlsx/Limits.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace sheets::xlsx {

namespace {

// More attributes than any cell or row tag has: beyond that, checking them for repeats pair by
// pair is left to expat.
constexpr std::size_t kMaxPlainAttributes = 16;

// Text pugixml reads as expat does, or refuses: printable ASCII with tab, line feed and carriage
// return, without references, comments, CDATA sections, declarations or processing instructions.
bool isPlain(std::string_view text)
{
    bool plain = true;
    bool afterOpen = false;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        plain &= ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r') && c != '&' &&
                 !(afterOpen && (c == '!' || c == '?'));
        afterOpen = c == '<';
    }
    return plain;
}

// pugixml's memory comes in pages of about 32 KiB, taken for each chunk a worker parses and
// handed back after it. Pages given back to the C library are returned to the kernel and faulted
// in again for the next chunk, which cost more than the parse: each thread keeps some instead.
class PageCache {
public:
    static void* allocate(std::size_t size)
    {
        Header* block = nullptr;
        if (size <= kBlockBytes - sizeof(Header) && !cache().m_free.empty()) {
            block = cache().m_free.back();
            cache().m_free.pop_back();
        } else {
            block = static_cast<Header*>(std::malloc(std::max(size, kBlockBytes - sizeof(Header)) + sizeof(Header)));
            if (!block)
                return nullptr;
            block->cached = size <= kBlockBytes - sizeof(Header);
        }
        return block + 1;
    }

    static void deallocate(void* memory)
    {
        if (!memory)
            return;
        Header* block = static_cast<Header*>(memory) - 1;
        PageCache& mine = cache();
        if (block->cached && mine.m_free.size() < kMaxCachedBlocks) {
            try {
                mine.m_free.push_back(block);
                return;
            } catch (const std::bad_alloc&) {
            }
        }
        std::free(block);
    }

    static void install()
    {
        static std::once_flag installed;
        std::call_once(installed, [] { pugi::set_memory_management_functions(&allocate, &deallocate); });
    }

    ~PageCache()
    {
        for (Header* block : m_free)
            std::free(block);
    }

private:
    struct alignas(std::max_align_t) Header {
        bool cached;
    };
    static constexpr std::size_t kBlockBytes = std::size_t{40} << 10;
    // Enough for the tree of a chunk of the sheet part.
    static constexpr std::size_t kMaxCachedBlocks = 128;

    static PageCache& cache()
    {
        thread_local PageCache perThread;
        return perThread;
    }

    std::vector<Header*> m_free;
};

} // namespace

// Hands the parsed tree to the handler in document order, as expat's callbacks would, and turns
// down what pugixml takes but expat refuses.
struct PlainXmlWalk {
    XmlHandler& handler;
    const char* begin;
    std::uint64_t maxEventGap;
    std::uint64_t lastEvent = 0;
    std::vector<const char*> pairs;

    // Expat's gap runs from the end of one event to the end of the next, which lies before the
    // start of the one after: starts half the gap apart keep within it.
    bool event(const char* at)
    {
        const auto offset = static_cast<std::uint64_t>(at - begin);
        if (offset - lastEvent > maxEventGap / 2)
            return false;
        lastEvent = offset;
        return true;
    }

    bool start(pugi::xml_node element, int depth)
    {
        if (depth > limits::kMaxXmlDepth || !event(element.name() - 1))
            return false;
        pairs.clear();
        for (const pugi::xml_attribute attribute : element.attributes()) {
            if (pairs.size() == 2 * kMaxPlainAttributes || std::strchr(attribute.value(), '<'))
                return false;
            for (std::size_t i = 0; i < pairs.size(); i += 2)
                if (std::strcmp(pairs[i], attribute.name()) == 0)
                    return false;
            pairs.push_back(attribute.name());
            pairs.push_back(attribute.value());
        }
        pairs.push_back(nullptr);
        handler.startElement(localName(element.name()), XmlAttributes(pairs.data()));
        return true;
    }

    bool text(pugi::xml_node data)
    {
        const std::string_view text(data.value());
        if (!event(data.value()) || text.find("]]>") != std::string_view::npos)
            return false;
        if (std::string* sink = handler.m_text) {
            if (sink->size() + text.size() > limits::kMaxTextBytes)
                return false;
            sink->append(text);
        }
        return true;
    }

    bool walk(const pugi::xml_document& document, std::size_t size)
    {
        const pugi::xml_node root = document.first_child();
        if (!root || root.type() != pugi::node_element || root.next_sibling())
            return false;
        pugi::xml_node node = root;
        int depth = 1;
        while (node) {
            if (node.type() == pugi::node_element) {
                if (!start(node, depth))
                    return false;
                if (node.first_child()) {
                    node = node.first_child();
                    ++depth;
                    continue;
                }
            } else if (node.type() != pugi::node_pcdata || !text(node)) {
                return false;
            }
            // The node is done: end it, and each parent it was the last child of.
            for (;;) {
                if (node.type() == pugi::node_element)
                    handler.endElement(localName(node.name()));
                if (node.next_sibling()) {
                    node = node.next_sibling();
                    break;
                }
                node = node.parent();
                if (--depth == 0) {
                    node = pugi::xml_node();
                    break;
                }
            }
        }
        return size - lastEvent <= maxEventGap / 2;
    }
};

bool parsePlainXmlPiece(std::string_view open, std::string_view piece, std::string_view close,
                        std::uint64_t maxEventGap, XmlHandler& handler, std::string& scratch)
{
    if (!isPlain(piece))
        return false;
    scratch.assign(open);
    scratch += piece;
    scratch += close;
    PageCache::install();
    pugi::xml_document document;
    // Whitespace between elements is kept, as expat reports it, and line ends and attribute
    // values are normalized as expat normalizes them.
    if (!document.load_buffer_inplace(scratch.data(), scratch.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                                      pugi::encoding_utf8))
        return false;
    PlainXmlWalk walk{handler, scratch.data(), maxEventGap, 0, {}};
    return walk.walk(document, scratch.size());
}

} // namespace sheets::xlsx
