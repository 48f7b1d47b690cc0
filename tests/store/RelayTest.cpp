#include "tests/support/Relay.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testing_support::Relay;
using testing_support::TempDir;
using namespace std::chrono_literals;

namespace {

// A Unix socket server that sends back whatever it reads, and counts it.
class EchoServer {
public:
    EchoServer() : m_path(m_folder.file("echo.sock"))
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 8) != 0)
            throw std::runtime_error("echo server");
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                if (client < 0)
                    return;
                m_clients.emplace_back([this, client] {
                    char bytes[4096];
                    for (ssize_t got; (got = ::read(client, bytes, sizeof bytes)) > 0;) {
                        m_received += got;
                        ::send(client, bytes, static_cast<std::size_t>(got), MSG_NOSIGNAL);
                    }
                    ::close(client);
                });
            }
        });
    }
    ~EchoServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        for (std::thread& client : m_clients)
            client.join(); // each ends when the relay, gone before the server, closed its side
        ::close(m_listener);
    }
    const std::filesystem::path& path() const { return m_path; }
    long received() const { return m_received; }

private:
    TempDir m_folder;
    std::filesystem::path m_path;
    int m_listener = -1;
    std::atomic<long> m_received = 0;
    std::thread m_thread;
    std::vector<std::thread> m_clients;
};

class Client {
public:
    explicit Client(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect");
    }
    ~Client() { ::close(m_socket); }
    void send(const std::string& text) { ASSERT_EQ(::send(m_socket, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size())); }
    // What arrives within the time: the text, "" for nothing, "closed" or "reset".
    std::string receive(std::chrono::milliseconds within = 2s)
    {
        pollfd readable{m_socket, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(within.count())) != 1)
            return "";
        char bytes[256];
        const ssize_t got = ::read(m_socket, bytes, sizeof bytes);
        if (got < 0)
            return errno == ECONNRESET ? "reset" : "error";
        return got == 0 ? "closed" : std::string(bytes, static_cast<std::size_t>(got));
    }

private:
    int m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
};

TEST(Relay, ForwardsAndCountsEachAnsweredBurstAsARoundTrip)
{
    EchoServer server;
    Relay relay(server.path());
    Client client(relay.port());
    for (const std::string text : {"hello", "again"}) {
        client.send(text);
        EXPECT_EQ(client.receive(), text);
    }
    EXPECT_EQ(relay.roundTrips(), 2);
}

TEST(Relay, AStallHoldsEverythingUntilItPasses)
{
    EchoServer server;
    Relay relay(server.path());
    Client client(relay.port());
    relay.stall();
    client.send("held");
    Client late(relay.port()); // the kernel still takes the connection
    late.send("late");
    EXPECT_EQ(client.receive(300ms), "");
    EXPECT_EQ(server.received(), 0);
    relay.pass();
    EXPECT_EQ(client.receive(), "held");
    EXPECT_EQ(late.receive(), "late");
}

TEST(Relay, AResetCutsEveryConnectionEvenStalled)
{
    EchoServer server;
    Relay relay(server.path());
    Client client(relay.port());
    client.send("x");
    EXPECT_EQ(client.receive(), "x");
    relay.stall();
    Client waiting(relay.port());
    relay.reset();
    EXPECT_EQ(client.receive(), "reset");
    EXPECT_EQ(waiting.receive(), "reset");
}

TEST(Relay, LostAnswersReachTheServerButNeverTheClient)
{
    EchoServer server;
    Relay relay(server.path());
    Client client(relay.port());
    relay.loseAnswers();
    client.send("done");
    EXPECT_EQ(client.receive(), "reset");
    EXPECT_EQ(server.received(), 4);
}

TEST(Relay, ADelayHoldsEachWay)
{
    EchoServer server;
    Relay relay(server.path());
    relay.setDelay(100ms);
    Client client(relay.port());
    const auto sent = std::chrono::steady_clock::now();
    client.send("slow");
    EXPECT_EQ(client.receive(), "slow");
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 200ms);
}

} // namespace
