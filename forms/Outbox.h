#pragma once

#include "store/LendingStore.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace desk {

// The desk's journal for a store reached over the network: every transaction is kept here,
// on disk, before its outcome is shown, and leaves only once the store has acknowledged it;
// with it the last holdings the desk had from the store. An SQLite file private to the user.
class Outbox {
public:
    using Clock = std::chrono::system_clock;

    struct Entry {
        std::int64_t sequence = 0; // this desk's count of its transactions
        bool isReturn = false;
        bool listed = true;        // the desk's register listed the unit
        std::string equipment;     // UTF-8, as the store keeps it
        std::string student;       // empty on a return
        Clock::time_point scannedAt;
        std::chrono::milliseconds clockOffset{0}; // the store's clock less the desk's, at the scan
        store::DecidedBy decidedBy = store::DecidedBy::Store; // and what the desk showed, if it decided
    };

    // A unit and its holder as the store had them, UTF-8.
    struct Held {
        std::string equipment;
        std::string student;
    };

    // Opens the file, or creates it with mode 0600 (its folder 0700). Throws std::runtime_error.
    explicit Outbox(const std::filesystem::path& file);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // The journal's own desk id, made at random when the file was created.
    const std::string& deskId() const { return m_deskId; }

    // Numbers the entry and keeps it, on disk (fsync'ed) when this returns.
    Entry add(Entry entry);
    // The same in two steps, so that the entry's number is known (and it may be sent) while it
    // is being written: no other call may run between them.
    Entry numbered(Entry entry);
    void keep(const Entry& entry);
    // Decided here after all (the store did not answer): on disk when this returns.
    void decidedHere(std::int64_t sequence, store::DecidedBy decidedBy);
    // The store has it: it need not be sent again.
    void acknowledge(std::int64_t sequence);
    // Not yet acknowledged, in the order they were added.
    std::vector<Entry> unsent() const;
    int unsentCount() const { return m_unsent; }

    std::vector<Held> holdings() const;
    void keepHoldings(const std::vector<Held>& holdings);
    void keepHolding(const std::string& equipment, const std::optional<std::string>& student);

    // The journal of a store location, under $XDG_STATE_HOME/orvane (~/.local/state/orvane):
    // named by a hash of the location as it may be shown, without a password.
    static std::filesystem::path fileFor(const std::string& shownLocation);

private:
    void exec(const char* sql);

    sqlite3* m_db = nullptr;
    std::string m_path;
    std::string m_deskId;
    std::int64_t m_nextSequence = 1;
    int m_unsent = 0;
};

} // namespace desk
