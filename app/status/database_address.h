#pragma once

#include <string>

namespace quellary::status {

// Whether a --database or database value names a PostgreSQL database: a libpq URI
// (postgresql://... or postgres://...) or a keyword/value string ("host=/run/postgresql
// dbname=quellary"). Anything else is an SQLite file.
bool isPostgresAddress(const std::string& database);

// The database as logs, pages and errors may name it: a PostgreSQL address without its password
// (in the URI's user part, as ?password=, or as password=...). A file is named as it is.
std::string databaseForPeople(const std::string& database);

// message (an error about database) with the database's password, wherever it shows, hidden.
std::string withoutPassword(const std::string& database, std::string message);

} // namespace quellary::status
