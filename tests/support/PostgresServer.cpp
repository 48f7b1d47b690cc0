/*
 * Runs a throwaway PostgreSQL cluster by calling its command-line tools through the shell. The
 * constructor finds the binaries, prepares the folder, runs initdb and starts the server; the
 * destructor thaws and stops it before the folder member goes. Each command passes through one
 * helper, which drops root and turns a failing exit status into an exception carrying the log.
 */
#include "tests/support/PostgresServer.h"

#include "tests/support/Files.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

namespace {

// The newest PostgreSQL that Debian's packages installed.
std::string serverBinaries()
{
    std::filesystem::path newest;
    // A missing folder sets this error instead of throwing, so the loop is skipped and the clearer
    // exception below is reached.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored))
        if (std::filesystem::exists(entry.path() / "bin" / "initdb") && entry.path() > newest)
            newest = entry.path();
    if (newest.empty())
        throw std::runtime_error("no PostgreSQL server under /usr/lib/postgresql (scripts/setup installs it)");
    return (newest / "bin").string();
}

} // namespace

PostgresServer::PostgresServer() : m_bin(serverBinaries())
{
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            throw std::runtime_error("running as root, with no user \"nobody\" to run PostgreSQL");
        std::filesystem::permissions(m_folder.path(), std::filesystem::perms::all);
        // The server user must own the folder, because initdb and the server create the data,
        // socket and log in it.
        if (::chown(m_folder.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot hand the server's folder to nobody");
    }
    // Trust authentication is why no password appears in the URIs; --no-sync skips flushing to
    // disk, which a cluster this short-lived does not need.
    runAsServerUser(m_bin + "/initdb -D " + (m_folder.path() / "data").string() +
                    " -U orvane -A trust -E UTF8 --locale=C --no-sync");
    start();
}

PostgresServer::~PostgresServer()
{
    try {
        // A process halted by SIGSTOP cannot act on the shutdown request, so pg_ctl would wait in
        // vain without the thaw.
        thaw();
        stop();
    } catch (...) {
        // Nothing more to do about a server that will not stop; its folder goes all the same.
    }
}

void PostgresServer::runAsServerUser(const std::string& command) const
{
    const std::string log = (m_folder.path() / "commands.log").string();
    const std::string asUser = ::geteuid() == 0 ? "runuser -u nobody -- " : "";
    // Starts from / because the server user may have no access to the current folder. The log is
    // appended to, so a failure also shows the output of earlier commands.
    const std::string line = "cd / && " + asUser + command + " >>" + log + " 2>&1";
    if (std::system(line.c_str()) != 0)
        throw std::runtime_error("failed: " + command + "\n" + readFile(log));
}

void PostgresServer::start()
{
    // No TCP at all: the socket in the folder is the only way in.
    runAsServerUser(m_bin + "/pg_ctl -D " + (m_folder.path() / "data").string() + " -l " +
                    (m_folder.path() / "server.log").string() + " -w -o \"-k " + m_folder.path().string() +
                    " -c listen_addresses=''\" start");
    // Reached only when pg_ctl succeeded, since a failure throws; -w makes it wait until the
    // server is ready.
    m_running = true;
}

void PostgresServer::stop()
{
    if (!m_running)
        return;
    // Cleared before the command, so that the destructor does not repeat a stop that threw.
    m_running = false;
    runAsServerUser(m_bin + "/pg_ctl -D " + (m_folder.path() / "data").string() + " -m fast -w stop");
}

std::vector<int> PostgresServer::serverProcesses() const
{
    // The first line of postmaster.pid is the main process's ID; without the file the list is
    // empty and nothing is signalled.
    std::ifstream pidFile(m_folder.path() / "data" / "postmaster.pid");
    int postmaster = 0;
    if (!(pidFile >> postmaster))
        return {};
    std::vector<int> processes{postmaster};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        int pid = 0;
        std::string name;
        char state = 0;
        int parent = 0;
        // The line begins with process ID, name, state and parent: "812 (postgres) S 800" adds 812
        // when the postmaster is 800. Entries without such a line fail the extraction and are
        // skipped.
        if (stat >> pid >> name >> state >> parent && parent == postmaster)
            processes.push_back(pid);
    }
    return processes;
}

void PostgresServer::freeze()
{
    for (const int pid : serverProcesses())
        ::kill(pid, SIGSTOP);
}

void PostgresServer::thaw()
{
    for (const int pid : serverProcesses())
        ::kill(pid, SIGCONT);
}

std::string PostgresServer::newDatabase()
{
    const std::string name = "desk" + std::to_string(++m_databases);
    runAsServerUser(m_bin + "/psql -X -q -h " + m_folder.path().string() + " -U orvane -d postgres -c 'CREATE DATABASE " +
                    name + "'");
    return name;
}

std::string PostgresServer::uri(const std::string& database) const
{
    // With no host before the slash, libpq takes the host parameter, and a folder there means the
    // Unix socket inside it.
    return "postgresql://orvane@/" + database + "?host=" + m_folder.path().string();
}

std::string PostgresServer::uriThrough(const std::vector<int>& ports, const std::string& database) const
{
    std::string hosts;
    for (const int port : ports)
        hosts += (hosts.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(port);
    return "postgresql://orvane@" + hosts + "/" + database + "?sslmode=disable";
}

} // namespace testing_support
