#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Zip archives made in memory, with full say over what their directory declares: zlib directly
// rather than libzip, which would not write a falsified size.
namespace xlsx_test {

struct ZipEntry {
    std::string name;
    std::string deflated;      // a raw deflate stream
    std::uint32_t crc = 0;
    std::uint32_t declaredSize = 0; // the inflated size the directory gives
};

ZipEntry deflatedEntry(std::string name, std::string_view content);

// A part of prefix followed by count filler bytes (in all up to 4 GiB − 1), built without
// deflating them all: a zip bomb.
ZipEntry bombEntry(std::string name, std::string_view prefix, char filler, std::uint32_t count);

std::string zipArchive(const std::vector<ZipEntry>& entries);

} // namespace xlsx_test
