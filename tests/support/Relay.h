#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

namespace testing_support {

// A TCP port on 127.0.0.1 in front of a Unix socket (a test's PostgreSQL server), forwarding on
// a thread of its own, that a test makes fail as a network does. Every control call has taken
// effect when it returns.
class Relay {
public:
    // target: the server's socket file, e.g. PostgresServer::socketFile().
    explicit Relay(const std::filesystem::path& target);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    int port() const { return m_port; }

    // Forwards both ways, as at the start.
    void pass();
    // Forwards nothing either way, on open connections and new ones (the kernel still takes
    // those): everything stays open, as when a cable is pulled and no one is told.
    void stall();
    // Forwards what clients send; drops what the server answers and cuts that connection: a
    // request is carried out and its answer lost.
    void loseAnswers();
    // Cuts every connection now (RST), as a restarted router; the mode stays.
    void reset();
    // Holds every chunk this long before forwarding it, each way.
    void setDelay(std::chrono::milliseconds eachWay);

    // Round trips so far over every connection: bursts a client sent that the server answered.
    long roundTrips() const;

private:
    struct Worker;
    std::unique_ptr<Worker> m_worker;
    int m_port = 0;
};

} // namespace testing_support
