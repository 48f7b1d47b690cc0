/*
 * Relays TCP connections to a Unix socket on one worker thread. Only that thread's poll loop
 * touches the links and their queues. A control call changes the shared settings under the mutex,
 * wakes the loop through a pipe and waits until the loop reports them applied. Bytes go from a
 * read into a queue for their direction, stamped with the time they are due, and are sent once
 * that time has come. The destructor stops and joins the thread before it closes the descriptors
 * the loop uses.
 */
#include "tests/support/Relay.h"

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/tcp.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

enum class Mode { Pass, Stall, LoseAnswers };

// What the test asked for; `asked` counts requests, so a caller can wait until its own is done.
struct Control {
    Mode mode = Mode::Pass;
    std::chrono::milliseconds delay{0};
    // Only grows; the loop compares it with the last value it handled, so each change cuts once
    // and nothing has to be cleared.
    long resets = 0;
    long asked = 0;
};

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Closes with RST rather than FIN: the peer's next read or write fails at once.
void cut(int fd)
{
    // Linger switched on with zero seconds makes close drop unsent data and send RST on TCP; a
    // Unix socket has no RST and just closes.
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
}

struct Chunk {
    Clock::time_point due;
    std::string bytes;
};

// One way of a connection: what was read from one end and waits for its time to go to the other.
struct Way {
    // Both ways of a link name the same two sockets crosswise, so each socket must be closed
    // through one way only. A negative from marks the link for removal.
    int from = -1, to = -1;
    std::deque<Chunk> queue;
    std::size_t written = 0; // of the queue's first chunk
    int watched = -1;        // its place among the polled sockets, -1 when not polled
};

struct Link {
    Way up, down;         // client to server, server to client
    bool awaiting = false; // the client sent a burst the server has not yet answered
};

constexpr std::size_t kMostQueued = 1 << 20;

} // namespace

struct Relay::Worker {
    explicit Worker(std::filesystem::path socketFile) : target(std::move(socketFile)) {}

    void loop();
    void accept();
    void forward(Link& link, Way& way, bool fromServer, Mode mode, std::chrono::milliseconds delay);
    bool flush(Way& way);
    void request(const std::function<void(Control&)>& change);

    std::filesystem::path target;
    int listener = -1;
    int wake[2] = {-1, -1};
    std::list<Link> links;

    // Guards control, applied and stopping; the links need no lock.
    mutable std::mutex mutex;
    std::condition_variable done;
    Control control;
    long applied = 0;
    bool stopping = false;
    // Atomic because the test's thread reads it without taking the mutex.
    std::atomic<long> roundTrips = 0;

    std::thread thread;
};

void Relay::Worker::request(const std::function<void(Control&)>& change)
{
    std::unique_lock lock(mutex);
    change(control);
    // A ticket: if asked was 4, this call is number 5 and waits until applied reaches 5 or more.
    const long mine = ++control.asked;
    const char byte = 0;
    // The result can be ignored: the write fails with a full pipe, but then unread bytes wake the
    // loop anyway.
    [[maybe_unused]] const auto ignored = ::write(wake[1], &byte, 1);
    // Waiting releases the mutex, which the loop needs to copy the settings.
    done.wait(lock, [&] { return applied >= mine; });
}

void Relay::Worker::accept()
{
    // The listener does not block, so this takes every waiting connection and returns when accept4
    // has no more to give.
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        // Connected while still blocking, so that a full backlog at the server makes connect wait
        // instead of failing with EAGAIN; non-blocking only afterwards.
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, target.c_str(), sizeof address.sun_path - 1);
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (server >= 0)
                ::close(server);
            // With no server to reach, the client's connection is reset and the relay goes on with
            // the next.
            cut(client);
            continue;
        }
        setNonBlocking(server);
        // Without this, Nagle's algorithm could hold small answers back and add to the delay the
        // test has set.
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Link& link = links.emplace_back();
        link.up.from = link.down.to = client;
        link.up.to = link.down.from = server;
    }
}

// Takes what one end sent into the queue to the other; marks the way closed when that end is
// gone, or when the answer is to be lost.
void Relay::Worker::forward(Link& link, Way& way, bool fromServer, Mode mode, std::chrono::milliseconds delay)
{
    char buffer[65536];
    const ssize_t got = ::read(way.from, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // End of stream or a read error at either end takes down the whole link with what is still
    // queued; a half-close is not passed on.
    if (got <= 0) {
        way.from = -1; // closed: the link goes
        return;
    }
    if (fromServer) {
        // Only the first read after a client's burst counts: three reads from the client followed
        // by two from the server make one round trip. Lost answers count too, as this comes before
        // the drop.
        if (std::exchange(link.awaiting, false))
            ++roundTrips;
        if (mode == Mode::LoseAnswers) {
            way.from = -1;
            return;
        }
    } else {
        link.awaiting = true;
    }
    // The delay is fixed when the chunk is read. After a cut from 50 ms to 0, a new chunk still
    // waits behind older ones, because flush looks only at the front.
    way.queue.push_back({Clock::now() + delay, std::string(buffer, static_cast<std::size_t>(got))});
}

// Writes what is due; false when the other end is gone.
bool Relay::Worker::flush(Way& way)
{
    const auto now = Clock::now();
    while (!way.queue.empty() && way.queue.front().due <= now) {
        const std::string& bytes = way.queue.front().bytes;
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE could end
        // the test program.
        const ssize_t sent = ::send(way.to, bytes.data() + way.written, bytes.size() - way.written, MSG_NOSIGNAL);
        if (sent < 0)
            return errno == EAGAIN || errno == EINTR;
        // A send may take only part: with 600 of 1000 bytes gone, the chunk stays in front and the
        // next send starts at byte 600.
        way.written += static_cast<std::size_t>(sent);
        if (way.written == bytes.size()) {
            way.queue.pop_front();
            way.written = 0;
        }
    }
    return true;
}

void Relay::Worker::loop()
{
    long resetsDone = 0;
    for (;;) {
        Control now;
        {
            // One copy serves the whole round, so mode, delay and ticket belong together; a later
            // request gets a higher number and waits for the next round.
            std::lock_guard lock(mutex);
            if (stopping)
                break;
            now = control;
        }
        if (now.resets != resetsDone) {
            resetsDone = now.resets;
            accept(); // those still waiting in the backlog are cut too
            for (Link& link : links) {
                cut(link.up.from);
                cut(link.up.to);
            }
            links.clear();
        }
        {
            std::lock_guard lock(mutex);
            // Reported only after the cuts above, so reset returns with the connections already
            // gone.
            applied = now.asked;
        }
        done.notify_all();

        const bool moving = now.mode != Mode::Stall;
        // The wake pipe must stay at index 0, where its events are looked up after the poll; it is
        // watched in every mode, or a stalled relay could never be resumed.
        std::vector<pollfd> watched{{wake[0], POLLIN, 0}};
        if (moving)
            watched.push_back({listener, POLLIN, 0});
        int timeout = -1;
        const auto clock = Clock::now();
        for (Link& link : links)
            for (Way* way : {&link.up, &link.down}) {
                way->watched = -1;
                if (!moving)
                    continue;
                // A way with a full queue is not read, so its sender is slowed by the kernel's own
                // buffers.
                if (way->queue.size() < kMostQueued) {
                    way->watched = static_cast<int>(watched.size());
                    watched.push_back({way->from, POLLIN, 0});
                }
                if (way->queue.empty())
                    continue;
                // Rounded up, so 0.4 ms left gives a timeout of 1. Rounded down to 0 it would pass
                // for due here but not in flush, and the loop would spin.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(way->queue.front().due - clock);
                // Data already due waits for its socket to be writable; otherwise the nearest due
                // time sets the timeout, so waits of 30 and 12 ms give 12.
                if (wait.count() <= 0)
                    watched.push_back({way->to, POLLOUT, 0});
                else if (timeout < 0 || wait.count() < timeout)
                    timeout = static_cast<int>(wait.count());
            }
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            throw std::runtime_error(std::string("relay: poll: ") + std::strerror(errno));
        if (watched[0].revents) {
            char bytes[64];
            while (::read(wake[0], bytes, sizeof bytes) > 0) {
            }
        }
        if (!moving)
            continue;
        // Links added here have watched at -1, so they are not looked up in poll results gathered
        // before they existed.
        accept();
        for (auto link = links.begin(); link != links.end();) {
            bool alive = true;
            for (auto [way, fromServer] : {std::pair{&link->up, false}, std::pair{&link->down, true}}) {
                // Reading comes before flushing, so without a delay the bytes leave in the same
                // round.
                if (way->watched >= 0 && watched[static_cast<std::size_t>(way->watched)].revents)
                    forward(*link, *way, fromServer, now.mode, now.delay);
                alive = alive && way->from >= 0 && flush(*way);
            }
            if (alive) {
                ++link;
                continue;
            }
            // Closed through the two to fields, which still hold both descriptors; forward may
            // have set a from to -1.
            cut(link->up.to);
            cut(link->down.to);
            link = links.erase(link);
        }
    }
    for (Link& link : links) {
        cut(link.up.from);
        cut(link.up.to);
    }
}

Relay::Relay(const std::filesystem::path& target) : m_worker(std::make_unique<Worker>(target))
{
    Worker& worker = *m_worker;
    worker.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The port is left at zero, so bind picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (worker.listener < 0 || ::bind(worker.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(worker.listener, 64) != 0 ||
        ::getsockname(worker.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(worker.wake, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("relay: ") + std::strerror(errno));
    m_port = ntohs(address.sin_port);
    // Started last, when the listener and the pipe exist. The reference stays valid because the
    // worker lives on the heap until the destructor has joined the thread.
    worker.thread = std::thread([&worker] { worker.loop(); });
}

Relay::~Relay()
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stopping = true;
    }
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(m_worker->wake[1], &byte, 1);
    // The loop still polls these descriptors until it ends, so they are closed only after the
    // join.
    m_worker->thread.join();
    ::close(m_worker->listener);
    ::close(m_worker->wake[0]);
    ::close(m_worker->wake[1]);
}

void Relay::pass()
{
    m_worker->request([](Control& control) { control.mode = Mode::Pass; });
}

void Relay::stall()
{
    m_worker->request([](Control& control) { control.mode = Mode::Stall; });
}

void Relay::loseAnswers()
{
    m_worker->request([](Control& control) { control.mode = Mode::LoseAnswers; });
}

void Relay::reset()
{
    m_worker->request([](Control& control) { ++control.resets; });
}

void Relay::setDelay(std::chrono::milliseconds eachWay)
{
    m_worker->request([eachWay](Control& control) { control.delay = eachWay; });
}

long Relay::roundTrips() const
{
    return m_worker->roundTrips;
}

} // namespace testing_support
