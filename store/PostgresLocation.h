#pragma once

#include "store/StoreError.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace store {

// A PostgreSQL location read as libpq reads it: a postgresql:// or postgres:// URI, or a
// string of keyword=value pairs (service=… among them).
bool isPostgresLocation(const std::string& location);

// The location's settings, keyword to value; nullopt when libpq cannot read it. secret holds
// the keywords libpq marks as secret (password, sslpassword, …) that the location sets.
struct PostgresSettings {
    std::map<std::string, std::string> values;
    std::vector<std::string> secrets;
};
std::optional<PostgresSettings> readPostgresLocation(const std::string& location);

// The location as it may be shown: its settings without any that libpq marks as secret; for
// one libpq cannot read, only what kind of location it is (libpq's own message may quote it).
std::string shownPostgresLocation(const std::string& location);

// Whether Orvane asks for sslmode=verify-full: the location does not choose a mode itself
// (nor PGSSLMODE, nor a service file: service= or PGSERVICE), and some host it names is reached over TCP at an address that is not
// loopback. Unix sockets and loopback keep libpq's default. A host name is not looked up: only
// "localhost" counts as loopback.
bool wantsVerifiedTls(const PostgresSettings& settings);

// The settings Orvane adds after the location's own, so that they win: client_encoding UTF8
// whatever PGCLIENTENCODING or the location says, the search path fixed to the schema orvane
// (added to the location's own options), and sslmode verify-full where wantsVerifiedTls().
std::vector<std::pair<std::string, std::string>> orvaneConnectionSettings(const PostgresSettings& settings);

// A failed connection's message tells of TLS: no CA to check the server with, a certificate
// that does not match, a server without TLS when it was required.
bool isTlsFailure(const std::string& message);

// The kind of refusal a statement's SQLSTATE stands for.
StoreError::Kind refusalKind(const char* sqlstate);

// The name of the schema that holds Orvane's tables in PostgreSQL.
inline constexpr const char* kPostgresSchema = "orvane";

} // namespace store
