/*
 * Picks the history store by the form of the database text and hands it out behind the common
 * interface, with its retention setting still reachable.
 */
#include "app/status/history_opening.h"

#include "app/status/database_address.h"
#include "app/status/postgres_history.h"
#include "app/status/sqlite_history.h"

namespace quellary::status {

OpenedHistory openHistory(const std::string& database, HistoryRetention retention, const std::string& location,
                          std::function<void(const std::string&)> log)
{
    OpenedHistory opened;
    if (isPostgresAddress(database)) {
        auto store = std::make_unique<PostgresHistory>(database, retention, location);
        store->setLog(std::move(log));
        // Taken before store is moved away below; moving a unique_ptr leaves its object in place,
        // so raw stays valid, but only as long as opened.store keeps that object.
        opened.setRetention = [raw = store.get()](HistoryRetention r) { raw->setRetention(r); };
        opened.store = std::move(store);
    } else {
        auto store = std::make_unique<SqliteHistory>(database, retention, location);
        store->setLog(std::move(log));
        opened.setRetention = [raw = store.get()](HistoryRetention r) { raw->setRetention(r); };
        opened.store = std::move(store);
    }
    return opened;
}

} // namespace quellary::status
