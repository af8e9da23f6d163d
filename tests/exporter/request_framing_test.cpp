/*
 * Checks with tables of literal requests how frameRequest finds the end of one HTTP request in a
 * byte buffer, and how asksFor matches a request line. Where the length could be read in two ways,
 * a refusal is expected instead of a guess, since a wrong boundary would turn body bytes into the
 * next request.
 */
#include "app/exporter/request_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellary {
namespace {

using Kind = RequestFrame::Kind;

TEST(RequestFramingTest, FramesByContentLengthOnlyAndRefusesAmbiguity)
{
    struct Case {
        std::string bytes;
        Kind kind;
        std::size_t size; // of the request, when complete
        int status;       // when refused
    };
    const std::string head = "GET /metrics HTTP/1.1\r\nHost: x\r\n";
    // Sizes count from the first byte to the end of the body, and later bytes belong to the next
    // request. "Content-Length:  3 " with its line end is 21 bytes, the blank line makes 23 and
    // the body adds 3, so the trailing GET is left out. A repeated length is refused even when
    // both values agree.
    const std::vector<Case> cases = {
        {"", Kind::Incomplete, 0, 0},
        {head, Kind::Incomplete, 0, 0},
        {head + "\r\n", Kind::Complete, head.size() + 2, 0},
        {head + "\r\nGET / HTTP/1.1\r\n\r\n", Kind::Complete, head.size() + 2, 0},
        {head + "content-length: 3\r\n\r\nab", Kind::Incomplete, 0, 0},
        {head + "Content-Length:  3 \r\n\r\nabcGET", Kind::Complete, head.size() + 23 + 3, 0},
        {head + "Content-Length: 0\r\n\r\n", Kind::Complete, head.size() + 21, 0},
        {head + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc", Kind::Refused, 0, 400},
        {head + "Content-Length: 3\r\ncontent-length: 4\r\n\r\nabcd", Kind::Refused, 0, 400},
        {head + "Transfer-Encoding: chunked\r\n\r\n", Kind::Refused, 0, 400},
        {head + "transfer-encoding : identity\r\n\r\n", Kind::Refused, 0, 400},
        {head + "Content-Length: +3\r\n\r\nabc", Kind::Refused, 0, 400},
        {head + "Content-Length: 3, 3\r\n\r\nabc", Kind::Refused, 0, 400},
        {head + "Content-Length:\r\n\r\n", Kind::Refused, 0, 400},
        {head + "Content-Length: 99999999999999999999\r\n\r\n", Kind::Refused, 0, 400},
        {head + "Content-Length: 1025\r\n\r\n", Kind::Refused, 0, 413},
    };
    for (const Case& c : cases) {
        // The limit of 1024 is one below the last case's length, which gives 413; a length too
        // large for 64 bits gives 400.
        const RequestFrame frame = frameRequest(c.bytes, 1024);
        const std::string shown = ::testing::PrintToString(c.bytes);
        EXPECT_EQ(frame.kind, c.kind) << shown;
        if (c.kind == Kind::Complete) {
            EXPECT_EQ(frame.size(), c.size) << shown;
        }
        if (c.kind == Kind::Refused) {
            EXPECT_EQ(frame.status, c.status) << shown;
            EXPECT_FALSE(frame.problem.empty()) << shown;
        }
    }
}

TEST(RequestFramingTest, AsksForMatchesThePathOnly)
{
    EXPECT_TRUE(asksFor("GET /probe?target=a HTTP/1.1\r\n", "/probe"));
    EXPECT_TRUE(asksFor("HEAD /probe HTTP/1.1\r\n", "/probe"));
    EXPECT_FALSE(asksFor("GET /probes HTTP/1.1\r\n", "/probe"));
    EXPECT_FALSE(asksFor("POST /probe HTTP/1.1\r\n", "/probe"));
    EXPECT_FALSE(asksFor("GET /metrics HTTP/1.1\r\n", "/probe"));
}

} // namespace
} // namespace quellary
