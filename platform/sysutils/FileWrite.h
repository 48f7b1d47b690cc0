#pragma once

#include <string_view>

namespace sysutils {

// Writes every byte, going on after a short write; false with errno set when the system refuses.
bool writeAll(int fd, std::string_view bytes);

// Appends the bytes to the file, creating it when missing, whole or not at all: bytes written
// before a failure are cut off again. Returns 0, or the error number of the open, the write or
// the close that failed.
int appendWhole(const char* path, std::string_view bytes);

} // namespace sysutils
