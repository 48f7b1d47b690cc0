#pragma once

#include <string_view>
#include <sys/types.h>

namespace sysutils {

// Writes every byte, going on after a short write; false with errno set when the system refuses.
bool writeAll(int fd, std::string_view bytes);

// Opens a file to write as open(2) does, but only a regular file: a FIFO, a device or a socket
// is refused with EPERM, and never waited on (a FIFO without a reader would block the open, one
// with a reader would take the bytes). The descriptor is in blocking mode; -1 with errno set.
int openRegular(const char* path, int flags, mode_t mode);

// Appends the bytes to the file, creating it when missing (mode 0600; a file that exists keeps
// its mode), whole or not at all: bytes written
// before a failure are cut off again, and only those (the appends of other processes that use
// this function are held off meanwhile by a lock on the file). Returns 0, or the error number
// of the open, the write or the close that failed.
int appendWhole(const char* path, std::string_view bytes);

} // namespace sysutils
