#pragma once

#include "tests/support/scratch_folder.h"

#include <filesystem>
#include <string>

namespace quellary::testkit {

// A PostgreSQL of the test's own (tests/support/postgres-test-server): started in a scratch
// folder, reached through a Unix socket only, run as nobody when the test runs as root, and
// stopped when this is destroyed, or by its watchdog once this process has ended however it ended.
// When it cannot start, the test fails and running() is false.
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool running() const { return m_running; }
    // Where its socket is (.s.PGSQL.5432 in it).
    std::filesystem::path socketFolder() const { return m_folder.path() / "cluster" / "socket"; }
    // A libpq URI of database (as the superuser "quellary", no password).
    std::string uri(const std::string& database = "quellary") const;
    // A new empty database, for one test; its URI.
    std::string freshDatabase();

    // Stops it (its data stays) and starts it again: true when done.
    bool stop();
    bool start();

    // Runs sql on database through psql; its output, unaligned, without headers (and a failed
    // test when psql fails).
    std::string psql(const std::string& sql, const std::string& database = "quellary") const;

private:
    std::string run(const std::string& command, const std::string& arguments = {}, bool* ok = nullptr) const;

    ScratchFolder m_folder;
    bool m_running = false;
    int m_databases = 0;
};

} // namespace quellary::testkit
