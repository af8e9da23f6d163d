#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quellary::status {

// Rows of each kind: read from the file, or added to the database.
struct ImportCounts {
    std::int64_t servers = 0;
    std::int64_t checks = 0;
    std::int64_t hours = 0;
    std::int64_t days = 0;
    std::int64_t incidents = 0;
};

// How an import ended.
struct ImportResult {
    bool done = false;
    std::string error; // for people, without a password, when not done
    ImportCounts read;
    ImportCounts added;
};

// Copies the SQLite history in file into the PostgreSQL database at address: its servers (with
// their owners), every check with its location, the hourly and daily sums and the incidents. The
// file is opened as the service opens it (brought to the current version, its checks from
// before locations named location) and held meanwhile, so that no instance writes it. What the
// database has already (an earlier import, or a running instance's own hours and days) is kept
// and not added again: importing twice adds nothing. Each table is copied in batches of its own
// transaction; progress, when given, hears how far it has come now and then.
ImportResult importSqliteHistory(const std::string& file, const std::string& address, const std::string& location,
                                 const std::function<void(const std::string&)>& progress = {});

} // namespace quellary::status
