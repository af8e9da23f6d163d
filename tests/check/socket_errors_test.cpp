#include "check/socket_failure.h"

#include <asio/error.hpp>
#include <gtest/gtest.h>

#include <cerrno>

namespace quellary {
namespace {

TEST(SocketErrorMessage, QuotesNumberAndTextOnTwoLines)
{
    EXPECT_EQ(socketErrorMessage(10061), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(socketErrorMessage(11001), "Socket Error # 11001\r\nHost not found.");
    // The texts that break the pattern keep their exact form.
    EXPECT_EQ(socketErrorText(10035), "Operation would block. ");
    EXPECT_EQ(socketErrorText(10066), "Directory not empty");
}

TEST(SocketErrorMessage, NumberOutsideTheTableEndsAfterTheLineBreak)
{
    for (int number : {0, 10000, 10001, 10067, 11002, 11003, 11004}) {
        EXPECT_EQ(socketErrorText(number), "") << number;
        EXPECT_EQ(socketErrorMessage(number), "Socket Error # " + std::to_string(number) + "\r\n");
    }
}

struct MappingCase {
    std::error_code error;
    int winsockNumber;
};

class WinsockNumberTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(WinsockNumberTest, MapsTheSystemErrorOntoItsWinsockNumber)
{
    EXPECT_EQ(winsockNumberOf(GetParam().error), GetParam().winsockNumber) << GetParam().error.message();
}

std::error_code systemError(int number)
{
    return {number, asio::error::get_system_category()};
}

INSTANTIATE_TEST_SUITE_P(Errors, WinsockNumberTest, ::testing::Values(
    MappingCase{asio::error::connection_refused, 10061},
    MappingCase{asio::error::connection_reset, 10054},
    MappingCase{asio::error::timed_out, 10060},
    MappingCase{asio::error::network_unreachable, 10051},
    MappingCase{asio::error::host_unreachable, 10065},
    MappingCase{asio::error::connection_aborted, 10053},
    MappingCase{asio::error::shut_down, 10058},
    MappingCase{asio::error::address_in_use, 10048},
    MappingCase{asio::error::no_descriptors, 10024},
    MappingCase{asio::error::host_not_found, 11001},
    MappingCase{asio::error::host_not_found_try_again, 11002},
    MappingCase{asio::error::no_recovery, 11003},
    MappingCase{asio::error::no_data, 11004},
    MappingCase{systemError(ECONNREFUSED), 10061},
    MappingCase{systemError(EHOSTDOWN), 10064},
    MappingCase{systemError(EADDRNOTAVAIL), 10049},
    MappingCase{systemError(ENOTEMPTY), 10066}));

TEST(SocketErrorMessageOf, UsesTheTableForMappedErrors)
{
    EXPECT_EQ(socketErrorMessageOf(asio::error::connection_reset), "Socket Error # 10054\r\nConnection reset by peer.");
    EXPECT_EQ(socketErrorMessageOf(asio::error::host_not_found_try_again), "Socket Error # 11002\r\n");
}

TEST(SocketErrorMessageOf, KeepsTheSystemsOwnNumberAndTextWithoutACounterpart)
{
    const std::error_code error = systemError(EIO);
    EXPECT_FALSE(winsockNumberOf(error).has_value());
    EXPECT_EQ(socketErrorMessageOf(error), "Socket Error # " + std::to_string(EIO) + "\r\n" + error.message());
}

} // namespace
} // namespace quellary
