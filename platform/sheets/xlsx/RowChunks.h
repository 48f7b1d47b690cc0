#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace sheets::xlsx {

class ZipPart;

// The sheet part's XML cut before row start tags into chunks that expat parses apart: a chunk
// after the first is wrapped in kChunkPrefix and kChunkSuffix, a chunk before the last is
// followed by kChunkSuffix. When every wrapped chunk is well-formed, each cut lay between two
// children of <sheetData>, so the chunks hold the same elements as the part.
inline constexpr std::string_view kChunkPrefix = "<worksheet><sheetData>";
inline constexpr std::string_view kChunkSuffix = "</sheetData></worksheet>";

// Where a chunk may be cut in text: the start of the first row start tag at or after from, or
// npos when there is none whole yet; resume is then where to search again once the text is
// longer. Sets unsafe when that tag lacks a row number, which only the row before could give,
// or is too long to wait for.
std::size_t findRowCut(std::string_view text, std::size_t from, std::size_t& resume, bool& unsafe);

// Whether a document that starts with head is in UTF-8, the encoding the chunks after the
// first are parsed in.
bool startsAsUtf8(std::string_view head);

// Inflates the part and hands chunks of a little over chunkBytes to take, in order, each cut
// before a numbered row, with whether it is the first and the last; the text is take's to copy.
// Returns false, having handed over what it cut so far, when the part cannot be cut safely: not
// UTF-8, or a row without a number where a cut falls, or no row start for maxChunkBytes.
bool cutIntoRowChunks(ZipPart& part, std::size_t chunkBytes, std::size_t maxChunkBytes,
                      const std::function<void(std::string_view xml, bool first, bool last)>& take);

} // namespace sheets::xlsx
