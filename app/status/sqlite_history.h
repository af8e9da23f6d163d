#pragma once

#include "app/status/history_store.h"
#include "app/status/reader_lease.h"
#include "app/status/status_config.h"
#include "process/once_a_minute.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace quellary::status {

// Check history in one SQLite file (WAL), one instance's: every check (with the location it was
// made from) for the raw retention, sums per hour and per local day for longer, and incidents. A batch is one transaction, so a process killed while
// writing loses at most the batch under way and leaves a whole database.
//
// Writes go through one connection (one writing thread at a time); reads through read-only
// connections, one per reading thread at a time, so that a read never waits for a write, ours or
// another program's. The file is marked as ours (application id and version); one instance at a
// time holds it.
class SqliteHistory : public HistoryStore {
public:
    static const std::int32_t kApplicationId;
    static const int kSchemaVersion;

    // Opens or creates the database at path, checks it and brings it to the current version.
    // Refuses, and leaves as it is, a file that is another program's or a newer version's, and a
    // file that another instance holds. location names where checks that say nothing were made
    // from, and the checks of a file from before checks carried their location. maxPages, when
    // given, caps its size in pages (4 KiB each), as a quota would. Throws HistoryOpenError with a
    // message for people, starting with path.
    SqliteHistory(const std::string& path, HistoryRetention retention, std::string location = defaultLocation(),
                  std::optional<int> maxPages = {});
    ~SqliteHistory() override;
    SqliteHistory(const SqliteHistory&) = delete;
    SqliteHistory& operator=(const SqliteHistory&) = delete;

    // Takes new retention settings (after a reload).
    void setRetention(HistoryRetention retention);
    // Changes the cap on the database's size; none lifts it.
    void setMaxPages(std::optional<int> maxPages);
    // Where a failed read is said.
    void setLog(std::function<void(const std::string&)> log);

    WriteOutcome write(const std::vector<StoredCheck>& checks) override;
    std::optional<HistorySummary> summary(const std::string& slug, std::int64_t now, std::int64_t today) override;
    std::optional<std::vector<ResponsePoint>> responses(const std::string& slug, std::int64_t from,
                                                        bool hourly) override;
    std::optional<std::vector<Incident>> incidents(const std::string& slug, int limit) override;
    void prune(std::int64_t now, std::int64_t today) override;
    std::optional<std::vector<SlugRecord>> slugRecords() override;
    bool rememberSlugs(const std::vector<SlugRecord>& records) override;

private:
    struct WriteStatements;
    struct Reader;
    using Lease = ReaderLease<SqliteHistory, Reader>;
    friend Lease;

    void takeLock();
    void adoptOrRefuse();
    void closeAll();
    std::int64_t writtenServerId(const std::string& slug);
    std::int64_t writtenLocationId(const std::string& name);
    Lease takeReader();
    void giveBack(std::unique_ptr<Reader> reader);
    void logFailure(const std::string& message);
    void readFailed(Reader& reader, const std::string& what);

    std::string m_path;
    int m_lockFd = -1;

    std::mutex m_writeMutex;
    sqlite3* m_db = nullptr;
    std::unique_ptr<WriteStatements> m_statements;
    HistoryRetention m_retention;
    std::string m_location;

    std::mutex m_readersMutex;
    std::vector<std::unique_ptr<Reader>> m_idleReaders;

    std::mutex m_logMutex;
    std::function<void(const std::string&)> m_log;
    OnceAMinute m_readFailureLog;
    std::int64_t m_readFailuresUnsaid = 0;
};

} // namespace quellary::status
