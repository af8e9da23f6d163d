#pragma once

#include "app/status/history_store.h"
#include "app/status/status_config.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

struct sqlite3;

namespace quellary::status {

// A database that cannot be used: unreadable, not a database, or damaged.
class HistoryOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Check history in one SQLite file (WAL): every check for the raw retention, sums per hour and per
// local day for longer, and incidents. A batch is one transaction, so a process killed while
// writing loses at most the batch under way and leaves a whole database.
class SqliteHistory : public HistoryStore {
public:
    // Opens or creates the database at path and checks it. maxPages, when given, caps its size in
    // pages (4 KiB each), as a quota would. Throws HistoryOpenError with a message for people.
    SqliteHistory(const std::string& path, HistoryRetention retention, std::optional<int> maxPages = {});
    ~SqliteHistory() override;
    SqliteHistory(const SqliteHistory&) = delete;
    SqliteHistory& operator=(const SqliteHistory&) = delete;

    // Takes new retention settings (after a reload).
    void setRetention(HistoryRetention retention);
    // Changes the cap on the database's size; none lifts it.
    void setMaxPages(std::optional<int> maxPages);

    WriteOutcome write(const std::vector<StoredCheck>& checks) override;
    // Where a failed read is said.
    void setLog(std::function<void(const std::string&)> log);

    std::optional<HistorySummary> summary(const std::string& slug, std::int64_t now, std::int64_t today) override;
    std::optional<std::vector<ResponsePoint>> responses(const std::string& slug, std::int64_t from,
                                                        bool hourly) override;
    std::optional<std::vector<Incident>> incidents(const std::string& slug, int limit) override;
    void prune(std::int64_t now, std::int64_t today) override;

private:
    struct Statements;
    std::int64_t serverId(const std::string& slug, bool create);
    void readFailed(const std::string& what);

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::unique_ptr<Statements> m_statements;
    HistoryRetention m_retention;
    std::function<void(const std::string&)> m_log;
};

} // namespace quellary::status
