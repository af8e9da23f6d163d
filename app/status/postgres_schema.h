#pragma once

#include "app/status/postgres_connection.h"

namespace quellary::status {

// The version of the history tables that this program makes and reads.
int postgresSchemaVersion();

// Makes the history tables in the connection's database (its first schema in the search path)
// or brings them to the current version, one instance at a time. Refuses, and leaves as it is, a
// database that holds other tables and none of ours, or ours of a newer version: throws
// HistoryOpenError saying so.
void setUpPostgresSchema(PostgresConnection& db);

} // namespace quellary::status
