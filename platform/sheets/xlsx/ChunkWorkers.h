#pragma once

#include "platform/sheets/xlsx/CellBatch.h"
#include "platform/sheets/xlsx/PartChunks.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sheets::xlsx {

// Parses chunks of the sheet's part on two threads of their own, in the order they come, while
// the cells of chunks parsed before are taken back in the part's order. Only one thread submits
// and takes back.
class ChunkWorkers {
public:
    // Jobs are used again, chunk after chunk, with the memory they hold: memory handed back
    // would be returned to the kernel and faulted in again for the next chunk.
    struct Job {
        std::string xml;
        bool first = false;
        bool last = false;
        CellBatch cells;
        bool failed = false; // whatever the cause: left for the part read whole to meet again
        bool done = false;
    };

    // Parses a chunk into cells on a worker's thread; scratch is that thread's own.
    using Parse = std::function<void(const Chunk& chunk, CellBatch& cells, std::string& scratch)>;

    explicit ChunkWorkers(Parse parse);
    ~ChunkWorkers();
    ChunkWorkers(const ChunkWorkers&) = delete;
    ChunkWorkers& operator=(const ChunkWorkers&) = delete;

    std::size_t jobCount() const { return m_jobs.size(); } // only the submitting thread changes it
    void submit(const Chunk& chunk);
    // The first job submitted and not yet taken back, once it is done.
    std::unique_ptr<Job> takeFirst();
    // A job taken back and done with.
    void recycle(std::unique_ptr<Job> job) { m_spare.push_back(std::move(job)); }

private:
    static constexpr int kThreads = 2;

    void stop();
    void work();

    Parse m_parse;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Job>> m_jobs; // in the part's order; the first m_taken are taken
    std::vector<std::unique_ptr<Job>> m_spare; // only the submitting thread uses them
    std::size_t m_taken = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace sheets::xlsx
