#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace sheets::xlsx {

class ZipPart;

// Where a large part's XML is cut: before the start tags of its repeated elements (the sheet's
// rows, the table's shared strings). When every wrapped chunk is well-formed, each cut lay
// between two children of that element, so the chunks hold the same elements as the part.

// Where a chunk may be cut in text: the start of the first start tag at or after from of the
// element cut before, or npos when there is none whole yet; resume is then where to search again
// once the text is longer. Sets unsafe where a cut cannot be made.
using FindCut = std::size_t (*)(std::string_view text, std::size_t from, std::size_t& resume, bool& unsafe);

// Before a row start tag; unsafe when that tag lacks a row number, which only the row before
// could give, or is too long to wait for.
std::size_t findRowCut(std::string_view text, std::size_t from, std::size_t& resume, bool& unsafe);
// Before a shared string's start tag.
std::size_t findItemCut(std::string_view text, std::size_t from, std::size_t& resume, bool& unsafe);

// Whether a document that starts with head is in UTF-8, the encoding the chunks after the
// first are parsed in.
bool startsAsUtf8(std::string_view head);

// A part without a place to cut for this many bytes (or twice the chunk size, if more), such as
// one whose elements carry a namespace prefix, is read whole rather than held in memory.
inline constexpr std::size_t kMaxChunkBytes = std::size_t{4} << 20;

// Inflates the part and hands chunks of a little over chunkBytes to take, in order, each cut
// where findCut says, with whether it is the first and the last; the text is take's to copy.
// Returns false, having handed over what it cut so far, when the part cannot be cut safely: not
// UTF-8, or where findCut finds it unsafe, or without a cut for kMaxChunkBytes.
bool cutIntoChunks(ZipPart& part, std::size_t chunkBytes, FindCut findCut,
                   const std::function<void(std::string_view xml, bool first, bool last)>& take);

} // namespace sheets::xlsx
