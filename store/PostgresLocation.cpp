#include "store/PostgresLocation.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <string_view>

namespace store {

namespace {

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

Options parsed(const std::string& location)
{
    char* error = nullptr;
    Options options(PQconninfoParse(location.c_str(), &error), &PQconninfoFree);
    // libpq's message may quote the location, password and all: it is never passed on.
    PQfreemem(error);
    return options;
}

std::string quotedValue(const std::string& value)
{
    if (!value.empty() && value.find_first_of(" '\\") == std::string::npos)
        return value;
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

bool isLoopback(const std::string& host)
{
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

// A host entry libpq reaches by a Unix socket: a folder, an abstract socket, or the default.
bool isSocket(const std::string& host)
{
    return host.empty() || host.front() == '/' || host.front() == '@';
}

std::string setting(const PostgresSettings& settings, const char* keyword, const char* environment)
{
    if (const auto found = settings.values.find(keyword); found != settings.values.end())
        return found->second;
    const char* value = std::getenv(environment);
    return value ? value : "";
}

} // namespace

bool isPostgresLocation(const std::string& location)
{
    if (location.starts_with("postgresql://") || location.starts_with("postgres://"))
        return true;
    // A keyword string: a word, then "=" (a path such as /srv/a=b.db starts otherwise).
    std::size_t at = location.find_first_not_of(" \t\n");
    const std::size_t word = at;
    while (at < location.size() && (std::isalnum(static_cast<unsigned char>(location[at])) || location[at] == '_'))
        ++at;
    if (at == word || word == std::string::npos)
        return false;
    at = location.find_first_not_of(" \t\n", at);
    return at != std::string::npos && location[at] == '=';
}

std::optional<PostgresSettings> readPostgresLocation(const std::string& location)
{
    const Options options = parsed(location);
    if (!options)
        return std::nullopt;
    PostgresSettings settings;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (!option->val)
            continue;
        settings.values.emplace(option->keyword, option->val);
        if (option->dispchar && std::strchr(option->dispchar, '*'))
            settings.secrets.emplace_back(option->keyword);
    }
    return settings;
}

std::string shownPostgresLocation(const std::string& location)
{
    const Options options = parsed(location);
    if (!options) {
        for (const char* scheme : {"postgresql://", "postgres://"})
            if (location.starts_with(scheme))
                return std::string(scheme) + "…";
        return "…=…";
    }
    std::string shown;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (!option->val || !*option->val || (option->dispchar && std::strchr(option->dispchar, '*')))
            continue;
        if (!shown.empty())
            shown += ' ';
        shown += std::string(option->keyword) + '=' + quotedValue(option->val);
    }
    return shown;
}

bool wantsVerifiedTls(const PostgresSettings& settings)
{
    // A service file's settings are not known before connecting, and a mode added here would
    // override the one it sets: there the service file decides.
    if (!setting(settings, "sslmode", "PGSSLMODE").empty() || !setting(settings, "service", "PGSERVICE").empty())
        return false;
    // The address libpq connects to is hostaddr's where it is given, host's otherwise.
    std::string hosts = setting(settings, "hostaddr", "PGHOSTADDR");
    const bool addresses = !hosts.empty();
    if (!addresses)
        hosts = setting(settings, "host", "PGHOST");
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = hosts.find(',', from);
        const std::string host = hosts.substr(from, comma - from);
        if (!(addresses ? host.empty() : isSocket(host)) && !isLoopback(host))
            return true;
        if (comma == std::string::npos)
            return false;
        from = comma + 1;
    }
}

std::vector<std::pair<std::string, std::string>> orvaneConnectionSettings(const PostgresSettings& settings)
{
    std::string options = setting(settings, "options", "PGOPTIONS");
    options += std::string(options.empty() ? "" : " ") + "-c search_path=" + kPostgresSchema;
    std::vector<std::pair<std::string, std::string>> ours = {{"client_encoding", "UTF8"}, {"options", options}};
    if (wantsVerifiedTls(settings))
        ours.emplace_back("sslmode", "verify-full");
    return ours;
}

bool isTlsFailure(const std::string& message)
{
    // The server's refusal of an address names SSL too, and is no matter of TLS.
    if (message.find("pg_hba.conf") != std::string::npos)
        return false;
    for (const std::string_view word : {"SSL", "certificate", "sslrootcert"})
        if (message.find(word) != std::string::npos)
            return true;
    return false;
}

StoreError::Kind refusalKind(const char* sqlstate)
{
    const std::string_view state = sqlstate ? sqlstate : "";
    // A character the database's encoding lacks, or a value too large for it.
    if (state == "22P05" || state == "22021" || state == "54000")
        return StoreError::Kind::Unstorable;
    return StoreError::Kind::Refused;
}

} // namespace store
