/*
 * Turns the command line into StatusOptions. CLI11 writes the raw values into locals,
 * parseCommandLine settles whether to go on, and then a chain of checks refuses combinations that
 * CLI11 was not told about. The reading carries options only when all of this passes; otherwise it
 * goes back without them. defaultDatabaseFile supplies the path that the help text quotes for
 * --database.
 */
#include "app/status/status_options.h"

#include <CLI/CLI.hpp>

#include <cstdlib>

namespace quellary::status {

namespace {

constexpr const char* kDefaultListenAddress = "127.0.0.1:9656";

} // namespace

std::string defaultDatabaseFile()
{
    // systemd's StateDirectory= names the folder here; it may list several, separated by ':'.
    if (const char* state = std::getenv("STATE_DIRECTORY"); state && *state) {
        // Without a ':' find gives npos and substr keeps the whole text. "/var/lib/a:/var/lib/b"
        // gives "/var/lib/a/history.sqlite".
        const std::string folders = state;
        return folders.substr(0, folders.find(':')) + "/history.sqlite";
    }
    return "quellary-status.sqlite";
}

StatusOptionsReading readStatusOptions(int argc, const char* const* argv, const std::string& version)
{
    CLI::App app{"Status page for Lineage II servers: checks each configured server's login server (port 2106)\n"
                 "and game server (port 7777) on an interval, keeps their history, and serves pages, badges,\n"
                 "a JSON API and metrics. A [[server]] gives host = \"HOST\" for both on those ports, or\n"
                 "login = \"HOST[:PORT]\" and game = \"HOST[:PORT]\" for servers elsewhere. SIGHUP reloads\n"
                 "the configuration file.",
                 "quellary-status"};
    app.set_version_flag("--version", "quellary-status " + version);
    // CLI11 keeps references to these locals and fills them while parsing, so they must be
    // declared before the parse and not moved from until it is done.
    StatusOptions options;
    std::string listen = kDefaultListenAddress;
    app.add_option("--config", options.configFile, "The configuration file (TOML); required unless importing")
        ->type_name("FILE");
    app.add_option("--listen", listen, "Address to listen on: HOST:PORT, [IPV6]:PORT, or :PORT for every interface")
        ->capture_default_str();
    app.add_option("--database", options.database,
                   "The history database: an SQLite file, created when missing, or a PostgreSQL URI\n"
                   "(postgresql://USER@HOST/DATABASE, or postgresql:///DATABASE?host=/run/postgresql).\n"
                   "By default database = in the configuration, else " + defaultDatabaseFile())
        ->type_name("FILE|URI");
    app.add_option("--import", options.importFile,
                   "Copies the SQLite history FILE into the PostgreSQL database that --database (or\n"
                   "database = in the --config given) names, then ends. Running it again adds nothing")
        ->type_name("FILE");

    StatusOptionsReading reading;
    if (!parseCommandLine(app, argc, argv, reading))
        return reading;
    const auto address = parseListenAddress(listen);
    // The first test that matches names the problem. count() tells an option given as empty from
    // one left out: --config "" reports that it needs a file, while no --config and no --import
    // reports that it is required.
    std::string problem;
    if (!address)
        problem = "--listen needs HOST:PORT, [IPV6]:PORT or :PORT";
    else if (app.count("--config") && options.configFile.empty())
        problem = "--config needs a file";
    else if (options.configFile.empty() && !app.count("--import"))
        problem = "--config is required";
    else if (app.count("--database") && options.database.empty())
        problem = "--database needs a file or a PostgreSQL URI";
    else if (app.count("--import") && options.importFile.empty())
        problem = "--import needs an SQLite history file";
    else if (app.count("--import") && options.configFile.empty() && options.database.empty())
        problem = "--import needs --database with the PostgreSQL database to copy into";
    if (!problem.empty()) {
        failUsage(reading, "quellary-status", problem);
        return reading;
    }
    // The address was parsed from its own string, so it joins the options here, after the checks
    // have shown that it holds a value.
    options.listen = *address;
    reading.options = std::move(options);
    return reading;
}

} // namespace quellary::status
