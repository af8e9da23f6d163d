#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace quellary::status {

// What a query came to: its rows as text (a null as none), or why it failed.
class PostgresResult {
public:
    explicit PostgresResult(pg_result* result);
    // A query that never reached the server.
    static PostgresResult failure(std::string error);
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    // The SQLSTATE of a failure ("53100": the disk is full); empty when none came.
    const std::string& errorCode() const { return m_code; }
    int rows() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    std::int64_t changed() const;

private:
    std::shared_ptr<pg_result> m_result;
    bool m_ok = false;
    std::string m_error;
    std::string m_code;
};

// One connection to PostgreSQL through libpq, used by one thread at a time. A query on a broken
// connection fails; the next connect() makes a new one.
class PostgresConnection {
public:
    // address: a libpq URI or keyword/value string; libpq's own variables (PGHOST, PGPASSFILE...)
    // fill in what it leaves out.
    explicit PostgresConnection(std::string address);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // Connects unless connected; false, with error(), when it cannot.
    bool connect();
    bool connected() const;
    // Closes the connection: the next query connects anew.
    void drop();
    const std::string& error() const { return m_error; }

    // Runs sql with parameters ($1, $2... as text; none as NULL); without any, sql may hold
    // several statements. A failed connection, or one found broken, fails the query with its
    // message.
    PostgresResult run(const std::string& sql, const std::vector<std::optional<std::string>>& parameters = {});

private:
    std::string m_address;
    pg_conn* m_connection = nullptr;
    std::string m_error;
    // Each query with parameters is prepared once a connection, by its text: the server parses
    // and plans it once, not at every check and page.
    std::map<std::string, std::string> m_prepared;
};

// A PostgreSQL array literal of texts (none as NULL), for = ANY($1) and unnest($1).
std::string arrayLiteral(const std::vector<std::string>& items);
std::string arrayLiteral(const std::vector<std::optional<std::string>>& items);
// One of integers.
std::string arrayLiteral(const std::vector<std::int64_t>& items);

// text with every byte that is not part of valid UTF-8 (and every NUL) made U+FFFD: PostgreSQL
// refuses the whole statement otherwise.
std::string validUtf8(const std::string& text);

} // namespace quellary::status
