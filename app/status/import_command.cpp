/*
 * Runs the import from the command line: settles the database and the location, refuses a target
 * that is not a PostgreSQL address, then copies and reports. Only the final summary goes to
 * standard output; progress and errors go to standard error, so the output can be redirected on
 * its own. What is refused before the copy starts exits with 2, a copy that fails with 1.
 */
#include "app/status/import_command.h"

#include "app/status/database_address.h"
#include "app/status/history_import.h"
#include "app/status/status_config.h"

#include <unistd.h>

#include <iostream>

namespace quellary::status {

namespace {

std::string countsText(const ImportCounts& counts)
{
    return std::to_string(counts.servers) + " servers, " + std::to_string(counts.checks) + " checks, " +
           std::to_string(counts.hours) + " hours, " + std::to_string(counts.days) + " days, " +
           std::to_string(counts.incidents) + " incidents";
}

} // namespace

int runImport(const StatusOptions& options)
{
    // The configuration, when given, names the database and the location of the file's checks.
    std::string database = options.database;
    std::string location = defaultLocation();
    if (!options.configFile.empty()) {
        const ConfigReading reading = readStatusConfig(options.configFile);
        if (!reading.config) {
            std::cerr << "quellary-status: " << reading.error << std::endl;
            return 2;
        }
        location = reading.config->location;
        // A database from the options wins over the configuration's, while the configuration's
        // location always replaces the default.
        if (database.empty())
            database = reading.config->database;
    }
    if (!isPostgresAddress(database)) {
        std::cerr << "quellary-status: --import copies into a PostgreSQL database, and "
                  << (database.empty() ? std::string("none is named") : "\"" + database + "\" is none")
                  << ": give --database postgresql://..." << std::endl;
        return 2;
    }
    // Asked of standard error, where progress is written; redirected to a file, it would collect
    // control sequences.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const auto progress = [&](const std::string& line) {
        // \r goes back to the start of the line and \033[K clears it, so a shorter text leaves
        // nothing of a longer one behind.
        if (terminal)
            std::cerr << "\r\033[Kimporting " << line << std::flush;
    };
    const ImportResult result = importSqliteHistory(options.importFile, database, location, progress);
    if (terminal)
        std::cerr << "\r\033[K" << std::flush;
    if (!result.done) {
        std::cerr << "quellary-status: cannot import " << options.importFile << ": " << result.error << std::endl;
        return 1;
    }
    std::cout << "quellary-status: imported " << options.importFile << " into " << databaseForPeople(database) << ": "
              << countsText(result.added) << " added, of " << countsText(result.read) << " in the file" << std::endl;
    return 0;
}

} // namespace quellary::status
