/*
 * Wraps libpq: a connection that opens itself when a query needs it, results that free themselves,
 * and helpers that build array parameters and mend bad UTF-8. run() connects, sends plain SQL
 * directly or prepares SQL with parameters under a name it remembers, and hands the answer over as
 * a PostgresResult. Failed queries come back as values and are not thrown. A connection found
 * broken is dropped together with its prepared names, so the next query starts afresh.
 */
#include "app/status/postgres_connection.h"

#include "text/utf16.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace quellary::status {

namespace {

// libpq's message on one line, as logs say it: its lines joined by blanks.
std::string trimmed(const std::string& text)
{
    // Runs of blanks shrink to one and leading ones vanish, as a blank is added only after another
    // character.
    std::string line;
    for (const char c : text) {
        const bool blank = c == '\n' || c == '\t' || c == '\r' || c == ' ';
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace

PostgresResult::PostgresResult(pg_result* result)
    : m_result(result, PQclear)
{
    // libpq gives a null result when it has no memory for one; that counts as a failure, and
    // PQclear accepts the null later.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    m_ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!m_ok) {
        m_error = result ? trimmed(PQresultErrorMessage(result)) : "out of memory";
        // An error raised by libpq itself, such as a lost connection, carries no SQLSTATE, so
        // m_code stays empty.
        if (const char* code = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr)
            m_code = code;
    }
}

int PostgresResult::rows() const { return m_ok ? PQntuples(m_result.get()) : 0; }

bool PostgresResult::isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column) != 0; }

std::string PostgresResult::text(int row, int column) const
{
    // A null reads as an empty text here, so isNull() has to be asked first where the difference
    // matters.
    return std::string(PQgetvalue(m_result.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(m_result.get(), row, column)));
}

std::int64_t PostgresResult::integer(int row, int column) const
{
    return std::strtoll(PQgetvalue(m_result.get(), row, column), nullptr, 10);
}

std::int64_t PostgresResult::changed() const { return std::strtoll(PQcmdTuples(m_result.get()), nullptr, 10); }

PostgresResult PostgresResult::failure(std::string error)
{
    PostgresResult failed(nullptr);
    failed.m_error = std::move(error);
    return failed;
}

PostgresConnection::PostgresConnection(std::string address)
    : m_address(std::move(address))
{
}

PostgresConnection::~PostgresConnection() { drop(); }

// This is the state libpq last knew: a link that broke while idle is noticed when a query fails on
// it.
bool PostgresConnection::connected() const { return m_connection && PQstatus(m_connection) == CONNECTION_OK; }

void PostgresConnection::drop()
{
    PQfinish(m_connection);
    m_connection = nullptr;
    // Prepared statements end with their session, so names kept past this point would refer to
    // nothing.
    m_prepared.clear();
}

bool PostgresConnection::connect()
{
    if (connected())
        return true;
    drop();
    // A server that does not answer is given up on after a while; the address may say otherwise,
    // as its values come after these.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "quellary-status", m_address.c_str(), nullptr};
    // The 1 has libpq expand dbname as a whole connection string or URI instead of reading it as a
    // database's name.
    m_connection = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(m_connection) == CONNECTION_OK) {
        // Notices (a table that exists already) are not the service's to say.
        PQsetNoticeProcessor(m_connection, [](void*, const char*) {}, nullptr);
        m_error.clear();
        return true;
    }
    // The message belongs to the connection, so it is copied before drop() frees it.
    m_error = m_connection ? trimmed(PQerrorMessage(m_connection)) : "out of memory";
    drop();
    return false;
}

PostgresResult PostgresConnection::run(const std::string& sql, const std::vector<std::optional<std::string>>& parameters)
{
    if (!connect())
        return PostgresResult::failure(m_error);
    if (parameters.empty()) {
        // Several statements at once (a schema) go only this way.
        PostgresResult result(PQexec(m_connection, sql.c_str()));
        // After a mere SQL error the connection stays, so that the caller can still roll back.
        if (!result.ok() && PQstatus(m_connection) != CONNECTION_OK)
            drop();
        return result;
    }
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const auto& parameter : parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
    auto prepared = m_prepared.find(sql);
    if (prepared == m_prepared.end()) {
        // Names run q1, q2 and so on. drop() removes them all at once, so the count plus one is
        // free.
        const std::string name = "q" + std::to_string(m_prepared.size() + 1);
        PostgresResult made(PQprepare(m_connection, name.c_str(), sql.c_str(), static_cast<int>(values.size()), nullptr));
        if (!made.ok()) {
            if (PQstatus(m_connection) != CONNECTION_OK)
                drop();
            return made;
        }
        prepared = m_prepared.emplace(sql, name).first;
    }
    PostgresResult result(PQexecPrepared(m_connection, prepared->second.c_str(), static_cast<int>(values.size()),
                                         values.data(), nullptr, nullptr, 0));
    if (!result.ok() && PQstatus(m_connection) != CONNECTION_OK)
        drop(); // the next query connects anew
    return result;
}

namespace {

void appendQuoted(std::string& literal, const std::string& item)
{
    literal += '"';
    for (const char c : item) {
        // Inside the quotes, commas, braces and the word NULL are plain text; a"b becomes "a\"b".
        if (c == '"' || c == '\\')
            literal += '\\';
        literal += c;
    }
    literal += '"';
}

} // namespace

std::string arrayLiteral(const std::vector<std::string>& items)
{
    std::string literal = "{";
    for (const std::string& item : items) {
        if (literal.size() > 1)
            literal += ',';
        appendQuoted(literal, item);
    }
    return literal + "}";
}

std::string arrayLiteral(const std::vector<std::optional<std::string>>& items)
{
    std::string literal = "{";
    for (const auto& item : items) {
        if (literal.size() > 1)
            literal += ',';
        if (item)
            appendQuoted(literal, *item);
        else
            literal += "NULL";
    }
    return literal + "}";
}

std::string arrayLiteral(const std::vector<std::int64_t>& items)
{
    std::string literal = "{";
    for (const std::int64_t item : items) {
        if (literal.size() > 1)
            literal += ',';
        literal += std::to_string(item);
    }
    return literal + "}";
}

std::string validUtf8(const std::string& text)
{
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        const auto codePoint = decodeUtf8At(text, at, false);
        if (!codePoint || *codePoint == 0) {
            appendUtf8(valid, U'\uFFFD');
            // Goes on one byte later however far the decoding got, so a good character after a bad
            // byte is kept.
            at = from + 1;
        } else {
            valid.append(text, from, at - from);
        }
    }
    return valid;
}

} // namespace quellary::status
