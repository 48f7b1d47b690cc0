#pragma once

#include <cstddef>
#include <cstdint>

// Caps that keep a hostile or broken file from taking unbounded time or memory. Each lies far
// above what a real workbook needs.
namespace sheets::xlsx::limits {

// Inflated size of the worksheet and shared strings parts, and of every other part.
inline constexpr std::uint64_t kMaxBigPartBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxSmallPartBytes = std::uint64_t{64} << 20;

// The bytes handed to the XML parser at a time.
inline constexpr std::size_t kReadChunkBytes = std::size_t{128} << 10;

inline constexpr int kMaxXmlDepth = 256;
// The XML parser holds a tag or comment whole until it ends; it must end this soon.
inline constexpr std::size_t kMaxXmlTokenBytes = std::size_t{1} << 20;
// One text: a cell's value or a shared string (a cell holds at most 32,767 characters).
inline constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
// A sheet name, relationship target or other attribute value that is kept.
inline constexpr std::size_t kMaxNameBytes = 4096;

inline constexpr std::size_t kMaxStrings = std::size_t{1} << 25;
inline constexpr std::size_t kMaxStringCharacters = std::size_t{1} << 28;
inline constexpr std::size_t kMaxCells = std::size_t{1} << 25;
inline constexpr std::size_t kMaxSheets = 65536;
inline constexpr std::size_t kMaxRelationships = 65536;
inline constexpr std::size_t kMaxStyles = std::size_t{1} << 20;

// Room reserved ahead from the counts a part declares, which may lie: beyond this the tables grow
// as they are filled.
inline constexpr std::size_t kMaxReservedStrings = std::size_t{1} << 22;
inline constexpr std::size_t kMaxReservedCharacters = std::size_t{1} << 25;
inline constexpr std::size_t kMaxReservedCells = std::size_t{1} << 22;

} // namespace sheets::xlsx::limits
