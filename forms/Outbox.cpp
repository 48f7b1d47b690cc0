/*
 * Keeps a desk's transactions, its id and its last known holdings in one SQLite file. An entry
 * gets its number in memory, is written together with the raised counter in one transaction, and
 * stays until acknowledge deletes it; unsent reads back what is left, also after a restart. The
 * connection normally runs with synchronous = FULL, and writes that may be lost in a crash lower
 * it for their own duration. The constructor loads the id, the counter and the unsent count, which
 * the other methods then keep in step with the tables.
 */
#include "forms/Outbox.h"

#include <QCryptographicHash>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace desk {

namespace {

// A prepared statement that lives as long as its object. Used as a temporary, as in
// Statement(...).bind(...).step(), it is finalized at the semicolon, before a COMMIT that follows.
// Bind indexes start at 1, column indexes at 0.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        // When preparing fails SQLite leaves the statement null, so throwing from here, where the
        // destructor does not run, leaks nothing.
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT has SQLite copy the text, so the string may be gone by the time step()
        // runs.
        sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, std::int64_t value)
    {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    Statement& bindNull(int index)
    {
        sqlite3_bind_null(m_statement, index);
        return *this;
    }
    // True while there is a row to read.
    bool step()
    {
        const int code = sqlite3_step(m_statement);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            fail();
        // The reset ends the statement's read and lets it be bound and run again, as the loop in
        // keepHoldings does. A query left before its last row would stay open until its object
        // goes.
        sqlite3_reset(m_statement);
        return false;
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::string text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        // A NULL column comes back as a null pointer and is read as empty text. The length is
        // asked for after the text, so it counts the UTF-8 bytes just returned.
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                     : std::string();
    }

private:
    [[noreturn]] void fail() const { throw std::runtime_error(sqlite3_errmsg(m_db)); }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// 32 hex digits of 4 bits each make 128 random bits, so that two desks do not in practice share an
// id. The id goes to the store beside the sequence number, which is unique only within one desk.
std::string randomDeskId()
{
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += kHex[random() % 16];
    return id;
}

// Creates the folders that are missing, each private to the user.
void makePrivateFolders(const std::filesystem::path& folder)
{
    if (folder.empty() || std::filesystem::exists(folder))
        return;
    // Parents come first; the recursion stops at a folder that exists or at an empty path.
    makePrivateFolders(folder.parent_path());
    // EEXIST is no failure: another process may have made the folder since the check above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(folder.string() + ": " + std::strerror(errno));
}

} // namespace

Outbox::Outbox(const std::filesystem::path& file) : m_path(file.string())
{
    makePrivateFolders(file.parent_path());
    // Made 0600 before SQLite opens it; its -wal and -shm files take the same mode.
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error(m_path + ": " + std::strerror(errno));
    // The mode given to open() counts only for a file it creates, and the umask may narrow it;
    // this sets it on a file that was already there too.
    const int modeSet = ::fchmod(fd, 0600);
    ::close(fd);
    if (modeSet != 0)
        throw std::runtime_error(m_path + ": " + std::strerror(errno));
    // The file exists by now, if only with no bytes in it, which SQLite takes as a new database;
    // hence no SQLITE_OPEN_CREATE.
    if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string reason = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        // A failed open usually still leaves a handle, which holds the error text and has to be
        // closed after that is copied.
        sqlite3_close(m_db);
        throw std::runtime_error(m_path + ": " + reason);
    }
    try {
        // Waits up to a second for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(m_db, 1000);
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = FULL");
        // Takes the write lock before the desk row is looked for, so two programs starting on a
        // new file cannot both find it missing and insert an id each.
        exec("BEGIN IMMEDIATE");
        exec("CREATE TABLE IF NOT EXISTS desk (id text NOT NULL, next_sequence integer NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS outbox (sequence integer PRIMARY KEY, is_return integer NOT NULL,"
             " listed integer NOT NULL, equipment text NOT NULL, student text NOT NULL,"
             " scanned_at_ms integer NOT NULL, clock_offset_ms integer NOT NULL, decided_by integer NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS holdings (equipment text PRIMARY KEY, student text NOT NULL)");
        Statement desk(m_db, "SELECT id, next_sequence FROM desk");
        if (desk.step()) {
            m_deskId = desk.text(0);
            m_nextSequence = desk.integer(1);
            // Steps past the only row so that the statement is reset and no read is open at the
            // COMMIT.
            desk.step();
        } else {
            m_deskId = randomDeskId();
            Statement(m_db, "INSERT INTO desk (id, next_sequence) VALUES (?, 1)").bind(1, m_deskId).step();
        }
        Statement count(m_db, "SELECT count(*) FROM outbox");
        count.step();
        m_unsent = static_cast<int>(count.integer(0));
        count.step();
        exec("COMMIT");
    } catch (const std::exception& error) {
        // The destructor does not run for a constructor that throws. Closing also rolls back the
        // transaction if it was still open.
        sqlite3_close(m_db);
        throw std::runtime_error(m_path + ": " + error.what());
    }
}

Outbox::~Outbox()
{
    sqlite3_close(m_db);
}

void Outbox::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        throw std::runtime_error(reason);
    }
}

Outbox::Entry Outbox::numbered(Entry entry)
{
    // Only memory changes here; the number reaches the file in keep().
    entry.sequence = m_nextSequence++;
    return entry;
}

void Outbox::keep(const Entry& entry)
{
    exec("BEGIN IMMEDIATE");
    try {
        // The counter is stored with the entry, so a number is not given out again once its entry
        // has been deleted. Entry 7 raises a stored 7 to 8; max() leaves a counter that is already
        // higher alone.
        Statement(m_db, "UPDATE desk SET next_sequence = max(next_sequence, ?)").bind(1, entry.sequence + 1).step();
        Statement(m_db, "INSERT INTO outbox VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(1, entry.sequence)
            .bind(2, std::int64_t{entry.isReturn})
            .bind(3, std::int64_t{entry.listed})
            .bind(4, entry.equipment)
            .bind(5, entry.student)
            .bind(6, std::int64_t{std::chrono::duration_cast<std::chrono::milliseconds>(
                                      entry.scannedAt.time_since_epoch())
                                      .count()})
            .bind(7, std::int64_t{entry.clockOffset.count()})
            .bind(8, static_cast<std::int64_t>(entry.decidedBy))
            .step();
        exec("COMMIT"); // synchronous = FULL: on disk now
    } catch (...) {
        // The rollback's own result is ignored, so the caller gets the error that caused it.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Counted only after the commit: a failed write leaves the count as it was.
    ++m_unsent;
}

Outbox::Entry Outbox::add(Entry entry)
{
    entry = numbered(std::move(entry));
    keep(entry);
    return entry;
}

void Outbox::decidedHere(std::int64_t sequence, store::DecidedBy decidedBy)
{
    // Outside an explicit transaction the UPDATE commits by itself, under synchronous = FULL. A
    // sequence that is no longer in the table changes nothing.
    Statement(m_db, "UPDATE outbox SET decided_by = ? WHERE sequence = ?")
        .bind(1, static_cast<std::int64_t>(decidedBy))
        .bind(2, sequence)
        .step();
}

void Outbox::acknowledge(std::int64_t sequence)
{
    // Lost in a crash, the entry is only sent again, and the store knows it by its key: no
    // need to wait for the disk.
    exec("PRAGMA synchronous = NORMAL");
    Statement(m_db, "DELETE FROM outbox WHERE sequence = ?").bind(1, sequence).step();
    exec("PRAGMA synchronous = FULL");
    // The change count is 1 for a row deleted and 0 for one already gone, so acknowledging twice
    // does not lower the count twice.
    m_unsent = std::max(0, m_unsent - sqlite3_changes(m_db));
}

std::vector<Outbox::Entry> Outbox::unsent() const
{
    std::vector<Entry> entries;
    Statement rows(m_db, "SELECT sequence, is_return, listed, equipment, student, scanned_at_ms, clock_offset_ms, decided_by "
                         "FROM outbox ORDER BY sequence");
    while (rows.step())
        entries.push_back({rows.integer(0), rows.integer(1) != 0, rows.integer(2) != 0, rows.text(3), rows.text(4),
                           Clock::time_point(std::chrono::milliseconds(rows.integer(5))),
                           std::chrono::milliseconds(rows.integer(6)), static_cast<store::DecidedBy>(rows.integer(7))});
    return entries;
}

std::vector<Outbox::Held> Outbox::holdings() const
{
    std::vector<Held> held;
    Statement rows(m_db, "SELECT equipment, student FROM holdings");
    while (rows.step())
        held.push_back({rows.text(0), rows.text(1)});
    return held;
}

void Outbox::keepHoldings(const std::vector<Held>& holdings)
{
    // SQLite refuses to change this setting inside a transaction, so it is lowered before BEGIN
    // and raised again after COMMIT or ROLLBACK.
    exec("PRAGMA synchronous = NORMAL");
    // Clearing and refilling are one transaction: a failure midway leaves the former list whole,
    // not an empty or partial one.
    exec("BEGIN IMMEDIATE");
    try {
        exec("DELETE FROM holdings");
        // Should a unit appear twice in the list, the later holder replaces the earlier.
        Statement insert(m_db, "INSERT OR REPLACE INTO holdings VALUES (?, ?)");
        for (const Held& held : holdings)
            insert.bind(1, held.equipment).bind(2, held.student).step();
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        exec("PRAGMA synchronous = FULL");
        throw;
    }
    exec("PRAGMA synchronous = FULL");
}

// No student means the unit is no longer held and its row goes; otherwise the unit's one row is
// added or replaced.
void Outbox::keepHolding(const std::string& equipment, const std::optional<std::string>& student)
{
    exec("PRAGMA synchronous = NORMAL");
    if (student)
        Statement(m_db, "INSERT OR REPLACE INTO holdings VALUES (?, ?)").bind(1, equipment).bind(2, *student).step();
    else
        Statement(m_db, "DELETE FROM holdings WHERE equipment = ?").bind(1, equipment).step();
    exec("PRAGMA synchronous = FULL");
}

std::filesystem::path Outbox::fileFor(const std::string& shownLocation)
{
    std::filesystem::path state;
    // A relative XDG_STATE_HOME is ignored, as an empty one is; the folder would otherwise depend
    // on where the program was started.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/')
        state = xdg;
    else
        state = std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "/") / ".local/state";
    // The same location text leads to the same journal at each start, and another location to
    // another file. 24 hex digits keep 96 bits of the hash, and the name does not reveal the
    // location.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(shownLocation), QCryptographicHash::Sha256).toHex().left(24);
    return state / "orvane" / ("outbox-" + hash.toStdString() + ".db");
}

} // namespace desk
