#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace testing_support::xls {

struct CompoundStream {
    std::string name;
    std::vector<std::uint8_t> data;
};

// An OLE compound file holding the given streams at its root.
std::vector<std::uint8_t> compoundFile(const std::vector<CompoundStream>& streams);

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace testing_support::xls
