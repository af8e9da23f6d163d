#include "tests/support/postgres_server.h"

#include "tests/support/program_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quellary::testkit {

PostgresServer::PostgresServer()
{
    std::filesystem::permissions(m_folder.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add); // for nobody
    m_running = start();
}

PostgresServer::~PostgresServer()
{
    if (m_running)
        stop();
}

std::string PostgresServer::run(const std::string& command, const std::string& arguments, bool* ok) const
{
    const std::string cluster = (m_folder.path() / "cluster").string();
    const ProgramRun ran = runShellCommand(shellQuoted(QUELLARY_POSTGRES_TEST_SERVER) + " " + command + " " +
                                               shellQuoted(cluster) + " " + arguments,
                                           m_folder.path());
    if (ok)
        *ok = ran.exitCode == 0;
    if (ran.exitCode != 0)
        ADD_FAILURE() << "postgres-test-server " << command << " " << arguments << ": " << ran.err;
    std::string out = ran.out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

bool PostgresServer::start()
{
    bool ok = false;
    run("start", std::to_string(::getpid()), &ok);
    m_running = ok;
    return ok;
}

bool PostgresServer::stop()
{
    bool ok = false;
    run("stop", {}, &ok);
    if (ok)
        m_running = false;
    return ok;
}

std::string PostgresServer::uri(const std::string& database) const
{
    return run("uri", shellQuoted(database));
}

std::string PostgresServer::freshDatabase()
{
    const std::string name = "test_" + std::to_string(++m_databases);
    psql("CREATE DATABASE " + name);
    return uri(name);
}

std::string PostgresServer::psql(const std::string& sql, const std::string& database) const
{
    return run("psql", "-A -t -d " + shellQuoted(database) + " -c " + shellQuoted(sql));
}

} // namespace quellary::testkit
