#pragma once

#include "app/status/status_options.h"

namespace quellary::status {

// quellary-status --import FILE: copies an SQLite history into the PostgreSQL database that
// --database (or the configuration's database) names, with a progress line on a terminal and a
// summary at the end; its exit code (0 done, 1 failed, 2 a mistake in what was asked).
int runImport(const StatusOptions& options);

} // namespace quellary::status
