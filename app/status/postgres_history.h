#pragma once

#include "app/status/history_store.h"
#include "app/status/postgres_connection.h"
#include "app/status/reader_lease.h"
#include "app/status/status_config.h"
#include "process/once_a_minute.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quellary::status {

// Check history in a PostgreSQL database, which instances in several locations share: every
// check for the raw retention, sums per hour and per local day for longer, and incidents, each
// kept per server and location. Reads give this instance's location's history. A batch is one
// transaction.
//
// Writes go through one connection (one writing thread at a time); reads through others, one
// per reading thread at a time. A connection that breaks (the server restarted or unreachable)
// fails what was under way and is made anew at the next use. The database is marked as ours
// (the quellary_schema table, with the version).
class PostgresHistory : public HistoryStore {
public:
    static const int kSchemaVersion;

    // Connects to the database at address (a libpq URI or keyword/value string), checks it and
    // brings it to the current version. Refuses, and leaves as it is, a database that holds
    // another program's tables or is of a newer version. location names where this instance's
    // checks come from when they say nothing. Throws HistoryOpenError with a message for people,
    // starting with the address without its password.
    PostgresHistory(const std::string& address, HistoryRetention retention, std::string location);
    ~PostgresHistory() override;
    PostgresHistory(const PostgresHistory&) = delete;
    PostgresHistory& operator=(const PostgresHistory&) = delete;

    void setRetention(HistoryRetention retention);
    void setLog(std::function<void(const std::string&)> log);

    WriteOutcome write(const std::vector<StoredCheck>& checks) override;
    std::optional<HistorySummary> summary(const std::string& slug, std::int64_t now, std::int64_t today) override;
    // Two queries for all of them.
    std::vector<std::optional<HistorySummary>> summaries(const std::vector<std::string>& slugs, std::int64_t now,
                                                         std::int64_t today) override;
    std::optional<std::vector<ResponsePoint>> responses(const std::string& slug, std::int64_t from,
                                                        bool hourly) override;
    std::optional<std::vector<Incident>> incidents(const std::string& slug, int limit) override;
    void prune(std::int64_t now, std::int64_t today) override;
    std::optional<std::vector<SlugRecord>> slugRecords() override;
    bool rememberSlugs(const std::vector<SlugRecord>& records) override;
    // The location is held by an advisory lock of a connection of its own, taken again should
    // that connection break; latestChecks looks to it.
    bool holdLocation(const std::string& location, std::string& error) override;
    bool shared() const override { return true; }
    std::optional<std::vector<LatestCheck>> latestChecks(const std::string& exceptLocation, std::int64_t since) override;
    // A claim that cannot be made (the server unreachable) sends from here: an alert twice
    // rather than none.
    bool claimAlert(const AlertEvent& event, std::int64_t withinSeconds) override;
    std::optional<std::vector<LocationResponses>> responsesByLocation(const std::string& slug, std::int64_t from,
                                                                      bool hourly) override;

private:
    using Lease = ReaderLease<PostgresHistory, PostgresConnection>;
    friend Lease;

    // The ids of names in table (servers by slug, locations by name), added when missing: within
    // the writer's transaction, so kept in fresh until it commits.
    bool idsOf(const char* table, const char* column, const std::vector<std::string>& names,
               std::map<std::string, std::int64_t>& known, std::map<std::string, std::int64_t>& fresh,
               PostgresResult& failure);
    std::vector<std::optional<HistorySummary>> summariesRead(const std::vector<std::string>& slugs, std::int64_t now,
                                                             std::int64_t today, const std::string& what);
    Lease takeReader();
    void giveBack(std::unique_ptr<PostgresConnection> reader);
    void logFailure(const std::string& message);
    void readFailed(const std::string& what, const std::string& error);
    template <typename Read>
    auto reading(const std::string& what, Read read) -> decltype(read(std::declval<PostgresConnection&>()));

    std::string m_address;
    std::string m_shownAddress;
    std::string m_location;

    std::mutex m_writeMutex;
    PostgresConnection m_writer;
    HistoryRetention m_retention;
    std::map<std::string, std::int64_t> m_serverIds;   // slugs written, by the writer
    std::map<std::string, std::int64_t> m_locationIds; // locations written, by the writer
    // The newest check written of each server and location (by id), as far as the writer knows.
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> m_newestWritten;

    std::mutex m_readersMutex;
    std::vector<std::unique_ptr<PostgresConnection>> m_idleReaders;
    std::chrono::steady_clock::time_point m_readerConnectFailed{};

    // Holds the advisory lock of this instance's location while it is connected.
    std::mutex m_holderMutex;
    std::unique_ptr<PostgresConnection> m_locationHolder;
    std::string m_heldLocation;
    bool m_holding = false;
    OnceAMinute m_holdFailureLog;

    std::mutex m_logMutex;
    std::function<void(const std::string&)> m_log;
    OnceAMinute m_readFailureLog;
    std::int64_t m_readFailuresUnsaid = 0;
};

} // namespace quellary::status
