#pragma once

#include <cstdint>
#include <span>

namespace sheets::xls {

// Checks the few structures of a compound file that libgsf trusts to the point of harm,
// before libgsf opens it: it walks the directory tree recursively and sorts each storage by
// insertion (a long or deep directory exhausts the stack or the time), sizes stack buffers
// from the allocation tables (an oversized table exhausts the stack), and leaks the entries
// it finds beside the root. Every file a real application writes passes.
// Throws ReadError when one of them is out of bounds.
void checkCompoundFileStructure(std::span<const std::uint8_t> file);

} // namespace sheets::xls
