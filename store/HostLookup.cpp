/*
 * Resolves a host name to numeric addresses within a deadline. The blocking lookup runs on a
 * detached thread that shares a reference-counted Lookup with the caller, so whichever finishes
 * last frees it.
 */
#include "store/HostLookup.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>

namespace store {

namespace {

std::vector<std::string> lookUp(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    // A failed lookup gives an empty list, which addressesOf returns as an answer, distinct from
    // the nullopt of a missed deadline.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    return addresses;
}

bool isNumeric(const std::string& host)
{
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

} // namespace

std::optional<std::vector<std::string>> addressesOf(const std::string& host,
                                                    std::chrono::steady_clock::time_point until)
{
    if (isNumeric(host))
        return std::vector<std::string>{host};
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::vector<std::string>> addresses;
    };
    auto lookup = std::make_shared<Lookup>();
    // Both captures are copies, as the caller may have returned before the lookup ends.
    std::thread([lookup, host] {
        // Resolved before locking: wait_until must take the mutex again to return, even at the
        // deadline.
        auto addresses = lookUp(host);
        const std::lock_guard lock(lookup->mutex);
        lookup->addresses = std::move(addresses);
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    // The predicate covers spurious wakeups and an answer that came before the wait began.
    lookup->done.wait_until(lock, until, [&] { return lookup->addresses.has_value(); });
    return lookup->addresses;
}

} // namespace store
