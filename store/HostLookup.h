#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace store {

// The numeric addresses of a host name, or none when the system's resolver gave no answer by
// the deadline. The lookup runs on a thread of its own, left to end by itself when it is late,
// so a resolver that does not answer holds the caller up no longer than it allows.
std::optional<std::vector<std::string>> addressesOf(const std::string& host,
                                                    std::chrono::steady_clock::time_point until);

} // namespace store
