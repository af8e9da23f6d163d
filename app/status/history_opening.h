#pragma once

#include "app/status/history_store.h"
#include "app/status/status_config.h"

#include <functional>
#include <memory>
#include <string>

namespace quellary::status {

// A history store opened, with what the service changes on it later.
struct OpenedHistory {
    std::unique_ptr<HistoryStore> store;
    std::function<void(HistoryRetention)> setRetention;
};

// Opens the history that database names: a PostgreSQL database for a libpq address, else an
// SQLite file. location names where this instance's checks come from; failed reads are said
// through log. Throws HistoryOpenError with a message for people, without a password.
OpenedHistory openHistory(const std::string& database, HistoryRetention retention, const std::string& location,
                          std::function<void(const std::string&)> log);

} // namespace quellary::status
