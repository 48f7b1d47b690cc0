#pragma once

#include <cstddef>
#include <string>

namespace sheets::xlsx {

// The inflated bytes of one part of the package, read front to back.
class PartStream {
public:
    virtual ~PartStream() = default;
    virtual const std::string& name() const = 0;
    // Fills at most size bytes and returns how many; 0 at the end of the part.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

} // namespace sheets::xlsx
