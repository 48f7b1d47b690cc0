#pragma once

#include <chrono>

namespace store {

// How long a desk waits on its store: for the answer to one request, and for a connection to be
// made (the name lookup and every host of the location included).
struct WaitLimits {
    std::chrono::milliseconds answer{3000};
    std::chrono::milliseconds connect{3000};
};

} // namespace store
