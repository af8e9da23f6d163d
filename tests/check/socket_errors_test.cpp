/*
 * Checks the path from a Boost error code to the words a user sees. A code is first mapped onto a
 * WinSock number, the number is looked up in a table of texts, and both are joined into one
 * message. On top of that, a failed probe is classified, with local resource shortages kept apart
 * from failures of the connection. The number mapping runs as one parameterized test over two case
 * lists, the second of which differs between Windows and other systems.
 */
#include "check/socket_failure.h"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include <cerrno>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#endif

namespace quellary {
namespace {

TEST(SocketErrorMessage, QuotesNumberAndTextOnTwoLines)
{
    EXPECT_EQ(winsockErrorMessage(10061), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(winsockErrorMessage(11001), "Socket Error # 11001\r\nHost not found.");
    // The texts that break the pattern keep their exact form.
    EXPECT_EQ(winsockErrorText(10035), "Operation would block. ");
    // Most texts end in a full stop; this one has none and the one above has a trailing space, so
    // tidying the table would fail here.
    EXPECT_EQ(winsockErrorText(10066), "Directory not empty");
}

TEST(SocketErrorMessage, NumberOutsideTheTableEndsAfterTheLineBreak)
{
    // Covers gaps and edges of the table: 10067 directly follows the last text checked above, and
    // 11002 to 11004 are numbers the mapping does return although they have no text.
    for (int number : {0, 10000, 10001, 10067, 11002, 11003, 11004}) {
        EXPECT_EQ(winsockErrorText(number), "") << number;
        EXPECT_EQ(winsockErrorMessage(number), "Socket Error # " + std::to_string(number) + "\r\n");
    }
}

struct MappingCase {
    boost::system::error_code error;
    int winsockNumber;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MappingCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MappingCase& c, std::ostream* out)
{
    *out << c.error.category().name() << ' ' << c.error.value() << " to " << c.winsockNumber;
}

class WinsockNumberTest : public ::testing::TestWithParam<MappingCase> { };

TEST_P(WinsockNumberTest, MapsTheSystemErrorOntoItsWinsockNumber)
{
    // The result is an optional, and an empty one never equals an int, so an error without a
    // counterpart fails here too.
    EXPECT_EQ(winsockNumberOf(GetParam().error), GetParam().winsockNumber) << GetParam().error.message();
}

boost::system::error_code systemError(int number)
{
    // The category is part of the error's identity. On Linux, for example, value 1 is EPERM here
    // but host_not_found in Asio's netdb category, so a mapping by number alone would confuse
    // them.
    return {number, boost::asio::error::get_system_category()};
}

INSTANTIATE_TEST_SUITE_P(Errors, WinsockNumberTest,
                         ::testing::Values(MappingCase{boost::asio::error::connection_refused, 10061},
                                           MappingCase{boost::asio::error::connection_reset, 10054},
                                           MappingCase{boost::asio::error::timed_out, 10060},
                                           MappingCase{boost::asio::error::network_unreachable, 10051},
                                           MappingCase{boost::asio::error::host_unreachable, 10065},
                                           MappingCase{boost::asio::error::connection_aborted, 10053},
                                           MappingCase{boost::asio::error::shut_down, 10058},
                                           MappingCase{boost::asio::error::address_in_use, 10048},
                                           MappingCase{boost::asio::error::no_descriptors, 10024},
                                           MappingCase{boost::asio::error::host_not_found, 11001},
                                           MappingCase{boost::asio::error::host_not_found_try_again, 11002},
                                           MappingCase{boost::asio::error::no_recovery, 11003},
                                           MappingCase{boost::asio::error::no_data, 11004}));

// The system's own numbers for errors that Asio has no constant for.
const MappingCase kSystemErrorCases[] = {
#ifdef _WIN32
    // WinSock numbers pass straight through, those without a text too.
    {systemError(WSAECONNREFUSED), 10061},
    {systemError(WSAECONNRESET), 10054},
    {systemError(WSAEHOSTDOWN), 10064},
    {systemError(WSAEADDRNOTAVAIL), 10049},
    {systemError(WSAENOTEMPTY), 10066},
    {systemError(WSAEPROCLIM), 10067},
    // Win32 numbers that overlapped socket I/O reports become their WinSock counterparts.
    {systemError(ERROR_NETNAME_DELETED), 10054},
    {systemError(ERROR_CONNECTION_ABORTED), 10053},
    {systemError(ERROR_CONNECTION_REFUSED), 10061},
    {systemError(ERROR_PORT_UNREACHABLE), 10061},
    {systemError(ERROR_NETWORK_UNREACHABLE), 10051},
    {systemError(ERROR_HOST_UNREACHABLE), 10065},
    {systemError(ERROR_SEM_TIMEOUT), 10060},
#else
    {systemError(ECONNREFUSED), 10061},
    {systemError(EHOSTDOWN), 10064},
    {systemError(EADDRNOTAVAIL), 10049},
    {systemError(ENOTEMPTY), 10066},
#endif
};

// A second instantiation of the same suite needs its own prefix, or the test names would clash.
INSTANTIATE_TEST_SUITE_P(SystemErrors, WinsockNumberTest, ::testing::ValuesIn(kSystemErrorCases));

TEST(SocketErrorMessageOf, UsesTheTableForMappedErrors)
{
    EXPECT_EQ(socketErrorMessageOf(boost::asio::error::connection_reset),
              "Socket Error # 10054\r\nConnection reset by peer.");
    // A mapped number without a text ends after the line break; the system's own wording is not
    // put in its place.
    EXPECT_EQ(socketErrorMessageOf(boost::asio::error::host_not_found_try_again), "Socket Error # 11002\r\n");
}

TEST(SocketErrorMessageOf, KeepsTheSystemsOwnNumberAndTextWithoutACounterpart)
{
#ifdef _WIN32
    // Every Windows system number passes through, so only another category has no counterpart.
    const boost::system::error_code error = boost::system::errc::make_error_code(boost::system::errc::io_error);
#else
    const boost::system::error_code error = systemError(EIO);
#endif
    // Confirms the precondition of the next check: only an error without a WinSock number takes
    // the fallback. On Linux EIO is 5, so the message then starts with "Socket Error # 5".
    EXPECT_FALSE(winsockNumberOf(error).has_value());
    EXPECT_EQ(socketErrorMessageOf(error),
              "Socket Error # " + std::to_string(EIO) + "\r\n" + error.message());
}

// Running short of the program's own files, buffers or memory says nothing about the server.
TEST(ProbeFailureOf, ResourceShortageIsNotDoneAndKeepsTheLogsMessage)
{
    const struct {
        boost::system::error_code error;
        // Left empty where no exact wording is fixed; such a case is compared only with
        // socketErrorMessageOf.
        std::string message;
    } shortages[] = {
        {boost::asio::error::no_descriptors, "Socket Error # 10024\r\nToo many open files."},
        {boost::asio::error::no_buffer_space, "Socket Error # 10055\r\nNo buffer space available."},
        {boost::asio::error::no_memory, ""},
        {boost::system::errc::make_error_code(boost::system::errc::too_many_files_open_in_system), ""},
        {boost::system::errc::make_error_code(boost::system::errc::not_enough_memory), ""},
    };
    for (const auto& shortage : shortages) {
        SCOPED_TRACE(shortage.error.message());
        const ProbeFailure failure = probeFailureOf(shortage.error);
        EXPECT_EQ(failure.state, ProbeState::NotDone);
        EXPECT_EQ(probeStateName(failure.state), "not_done");
        EXPECT_EQ(failure.message, socketErrorMessageOf(shortage.error));
        if (!shortage.message.empty()) {
            EXPECT_EQ(failure.message, shortage.message);
        }
        // Either of the two may be empty, but not both.
        EXPECT_FALSE(failure.text().empty() && failure.reason.empty()) << "no words for what ran out";
    }
    // The counter-check: failures of the connection or the name lookup must not count as not done.
    // The constants come from different Asio enums, so each is wrapped to give the list a single
    // element type.
    for (const boost::system::error_code& failed :
         {boost::system::error_code(boost::asio::error::connection_refused), boost::system::error_code(boost::asio::error::timed_out),
          boost::system::error_code(boost::asio::error::network_unreachable), boost::system::error_code(boost::asio::error::host_not_found)})
        EXPECT_NE(probeFailureOf(failed).state, ProbeState::NotDone) << failed.message();
}

} // namespace
} // namespace quellary
