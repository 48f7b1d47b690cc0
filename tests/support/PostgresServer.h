#pragma once

#include "tests/support/TempDir.h"

#include <string>
#include <vector>

namespace testing_support {

// A PostgreSQL server of the test's own: a fresh cluster in a temporary folder, run by a user
// without privileges (initdb and the server refuse root), reached only by a Unix socket in
// that folder. Its superuser "orvane" needs no password. Stopped and removed at the end.
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    void start();
    void stop();
    // Freezes the server and every backend (SIGSTOP), as a server that no longer answers; thaw() undoes it.
    void freeze();
    void thaw();

    // A database of its own for a test, created now.
    std::string newDatabase();
    // The URI of a database on this server.
    std::string uri(const std::string& database) const;
    // The URI of a database reached over TCP at these ports on 127.0.0.1 (relays in front of the
    // server), tried in this order.
    std::string uriThrough(const std::vector<int>& ports, const std::string& database) const;
    const std::filesystem::path& socketFolder() const { return m_folder.path(); }
    // The server's socket in that folder (its default port, 5432).
    std::filesystem::path socketFile() const { return m_folder.path() / ".s.PGSQL.5432"; }

private:
    void runAsServerUser(const std::string& command) const;
    std::vector<int> serverProcesses() const;

    TempDir m_folder;
    std::string m_bin;
    int m_databases = 0;
    bool m_running = false;
};

} // namespace testing_support
