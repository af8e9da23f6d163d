// The HTTP server's own contract, as a handler other than the exporter's sees it: connections on
// their loops, answers given later from another thread, HEAD, stop with a request waiting, and
// the once-a-minute log.

#include "http/http_server.h"
#include "process/once_a_minute.h"
#include "process/loop_threads.h"
#include "tests/support/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace quellary {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// The server binds here and every client helper connects here. The helpers that choose a local
// address use other 127.x.y.z addresses, which lets one machine play several clients for the
// per-address limits.
constexpr const char* kAddress = "127.0.73.1";

// Sends request on a new connection and reads until the server closes it, at most limit.
std::string exchangeRaw(int port, const std::string& request, std::chrono::milliseconds limit = 3s)
{
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    std::string received;
    std::array<char, 4096> chunk{};
    // The lambda calls itself through the std::function, so it has to be a named object that
    // outlives io.run_for. Each handler starts the next read only on success. Once a read fails,
    // no work is left and run_for returns early instead of using up limit. At the time limit the
    // bytes so far are returned just the same, so callers judge the outcome by the text.
    std::function<void()> readMore = [&] {
        socket.async_read_some(asio::buffer(chunk), [&](const boost::system::error_code& error, std::size_t count) {
            received.append(chunk.data(), count);
            if (!error)
                readMore();
        });
    };
    socket.async_connect({asio::ip::make_address(kAddress), static_cast<unsigned short>(port)},
                         [&](const boost::system::error_code& error) {
                             // Without a connection nothing further is queued, so run_for ends at
                             // once and the caller gets an empty string.
                             if (error)
                                 return;
                             // A write error is passed over on purpose: reading still starts, so
                             // an answer the server sent before closing is collected, and a dead
                             // connection ends the first read with an error.
                             asio::async_write(socket, asio::buffer(request),
                                               [&](const boost::system::error_code&, std::size_t) { readMore(); });
                         });
    io.run_for(limit);
    return received;
}

// A client that sends one request, reads its answer's status line and then reads no more, with
// a small receive buffer, so that a large answer stays waiting in the server.
class NonReadingClient {
public:
    // Blocks until the status line has come, a read has failed or five seconds have passed. When
    // it returns because of the line, the answer has begun but the rest of it is unread, which is
    // the state the tests of slow readers need.
    NonReadingClient(int port, const std::string& target)
        : m_socket(m_io)
    {
        m_socket.open(asio::ip::tcp::v4());
        // Set between open and connect, because TCP settles its window scaling during the
        // handshake. Set later, the small buffer might not hold the sender back as firmly.
        m_socket.set_option(asio::socket_base::receive_buffer_size(4096));
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
        std::array<char, 256> chunk{};
        std::function<void()> readLine = [&] {
            m_socket.async_read_some(asio::buffer(chunk), [&](const boost::system::error_code& error, std::size_t count) {
                // One read may bring up to 256 bytes, so m_received can hold header and body bytes
                // beyond the status line. They are kept, and readUntilClosed counts them.
                m_received.append(chunk.data(), count);
                if (!error && m_received.find("\r\n") == std::string::npos)
                    readLine();
                else
                    m_io.stop();
            });
        };
        m_socket.async_connect({asio::ip::make_address(kAddress), static_cast<unsigned short>(port)},
                               [&](const boost::system::error_code& error) {
                                   if (!error)
                                       asio::async_write(m_socket, asio::buffer(request),
                                                         [&](const boost::system::error_code&, std::size_t) { readLine(); });
                               });
        m_io.run_for(5s);
    }

    // Without a line end, find gives npos and the whole of m_received is returned, so a failed
    // connection shows as an empty status line.
    std::string statusLine() const { return m_received.substr(0, m_received.find("\r\n")); }
    // Reads on until the server closes the connection, at most limit; the bytes received in all,
    // or nothing when it stayed open.
    std::optional<std::size_t> readUntilClosed(std::chrono::milliseconds limit)
    {
        // Starts from what the constructor already took, so that the result can be compared with
        // the size of the whole answer.
        std::size_t received = m_received.size();
        bool closed = false;
        std::array<char, 65536> chunk{};
        std::function<void()> readMore = [&] {
            m_socket.async_read_some(asio::buffer(chunk), [&](const boost::system::error_code& error, std::size_t count) {
                received += count;
                if (error)
                    closed = true;
                else
                    readMore();
            });
        };
        readMore();
        // The constructor left the loop stopped, and a stopped io_context returns from run_for at
        // once until it is restarted.
        m_io.restart();
        m_io.run_for(limit);
        // On this way out a read is still pending, and its handler refers to locals of this call.
        // The client may then be closed or destroyed, which drops the handler unrun, but must not
        // be read from again. RawClient cancels its read instead, so it can be read again.
        if (!closed)
            return std::nullopt;
        return received;
    }
    void close()
    {
        boost::system::error_code ignored;
        m_socket.close(ignored);
    }

private:
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    std::string m_received;
};

// A connection from a chosen local address that sends what it is told, byte for byte.
class RawClient {
public:
    RawClient(const std::string& from, int port)
        : m_socket(m_io)
    {
        m_socket.open(asio::ip::tcp::v4());
        // Has to come after open and before connect: the bound address is what the server sees as
        // the peer. Port 0 lets the system pick a free port, so several clients can share one
        // address.
        m_socket.bind({asio::ip::make_address(from), 0});
        m_socket.connect({asio::ip::make_address(kAddress), static_cast<unsigned short>(port)});
    }

    // Blocks until all bytes are handed to the kernel and throws on failure. Nothing is added, so
    // a caller can leave a request head unfinished.
    void send(const std::string& bytes) { asio::write(m_socket, asio::buffer(bytes)); }

    // What arrives until the server closes the connection, waiting at most limit; nothing when it
    // did not close.
    std::optional<std::string> readUntilClosed(std::chrono::milliseconds limit)
    {
        std::string received;
        bool closed = false;
        std::array<char, 4096> chunk{};
        std::function<void()> readMore = [&] {
            m_socket.async_read_some(asio::buffer(chunk), [&](const boost::system::error_code& error, std::size_t count) {
                received.append(chunk.data(), count);
                if (error)
                    closed = true;
                else
                    readMore();
            });
        };
        readMore();
        m_io.restart();
        m_io.run_for(limit);
        if (!closed) {
            // Cancelling makes the pending read complete with an error, and the second run lets
            // its handler see that and start no other. Only then may the locals it refers to go
            // away. This is what allows one client to be asked twice, first that it is still open
            // and later that it was closed.
            m_socket.cancel();
            m_io.restart();
            m_io.run_for(1s); // lets the cancelled read end
            return std::nullopt;
        }
        return received;
    }

private:
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
};

std::string statusLineOf(const std::string& received)
{
    return received.substr(0, received.find("\r\n"));
}

// On the listening loop alone, and with connections served on further loops too.
class HttpServerTest : public ::testing::TestWithParam<std::size_t> {
protected:
    // The order matters: the loops exist before the server that is given them, and the server is
    // bound and started before m_io runs, since run returns as soon as it has no work. Port 0
    // takes any free port, which tests read through port(). Handlers mostly capture locals of the
    // test body, which are gone by TearDown, so a test must see its requests handled before it
    // returns.
    void start(HttpHandler handler, HttpServerSettings settings = {})
    {
        settings.stoppingLine = "going away";
        m_loops = std::make_unique<LoopThreads>(GetParam());
        ASSERT_EQ(m_loops->loops().size(), GetParam());
        m_server = std::make_unique<HttpServer>(m_io, settings, std::move(handler), m_loops->loops());
        std::string error;
        ASSERT_TRUE(m_server->bind(kAddress, 0, error)) << error;
        m_server->start();
        m_served = std::async(std::launch::async, [this] { m_io.run(); });
    }

    void TearDown() override
    {
        // There is no server if the test ended before start created it. A test may also have
        // called stop itself, so the server has to accept a second call here. The wait then checks
        // that the listening loop ran out of work, which means that nothing still holds it open.
        if (!m_server)
            return;
        m_server->stop();
        EXPECT_EQ(m_served.wait_for(5s), std::future_status::ready);
    }

    int port() const { return m_server->port(); }
    HttpServer& server() { return *m_server; }
    std::future<void>& served() { return m_served; }

private:
    // Members are destroyed in reverse order. m_served goes first, and a future from std::async
    // waits in its destructor for its task, so m_io.run has returned before the server, the loops
    // and m_io itself are destroyed.
    asio::io_context m_io;
    std::unique_ptr<LoopThreads> m_loops;
    std::unique_ptr<HttpServer> m_server;
    std::future<void> m_served;
};

// The parameter is the number of further loops: 0 serves connections on the listening loop, 2 adds
// two loops to it. GoogleTest allows only letters, digits and underscores in these names, hence
// OnTheListeningLoop and 2MoreLoops.
INSTANTIATE_TEST_SUITE_P(Loops, HttpServerTest, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return info.param == 0 ? std::string("OnTheListeningLoop")
                                                    : std::to_string(info.param) + "MoreLoops";
                         });

// Six requests go out one after another and the handler notes its thread each time. With parameter
// 0 one thread is expected, with 2 three are: the listening loop takes a share as well, so turns
// over three loops reach each one twice. The mutex is needed because handlers on different loops
// run on different threads.
TEST_P(HttpServerTest, EachConnectionIsServedOnItsOwnLoopInTurn)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    bool onItsLoop = true;
    start([&](std::shared_ptr<HttpExchange> exchange) {
        {
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            // True only if the calling thread is inside run for that very io_context, so this ties
            // the exchange to its own loop, which counting threads alone would not show.
            onItsLoop = onItsLoop && exchange->io().get_executor().running_in_this_thread();
        }
        exchange->answer(textResponse(200, "here"));
    });
    for (int i = 0; i < 6; ++i) {
        const auto reply = testkit::httpGet(kAddress, port(), "/");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
    const std::lock_guard lock(mutex);
    EXPECT_TRUE(onItsLoop);
    EXPECT_EQ(threads.size(), GetParam() + 1);
}

// The handler returns without answering, and the worker's copy of the shared_ptr keeps the
// exchange alive until it does. The lock guards the vector, which the loop thread fills and the
// test thread walks.
TEST_P(HttpServerTest, AnswerGivenLaterFromAnotherThreadIsSent)
{
    std::vector<std::thread> workers;
    std::mutex mutex;
    start([&](std::shared_ptr<HttpExchange> exchange) {
        const std::lock_guard lock(mutex);
        workers.emplace_back([exchange] {
            std::this_thread::sleep_for(50ms);
            HttpResponse response = textResponse(200, "later: " + std::string(exchange->request().path()));
            response.headers.emplace_back("X-Worked", "yes");
            exchange->answer(response);
            // A second answer must change nothing: the client still sees 200 and the first body.
            // It may run after the reply has arrived, but the join below makes sure it has run
            // before the test ends.
            exchange->answer(textResponse(500, "only the first answer counts"));
        });
    });
    const auto reply = testkit::httpGet(kAddress, port(), "/some/where?x=1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "later: /some/where\n");
    EXPECT_EQ(reply->header("X-Worked"), "yes");
    EXPECT_EQ(reply->header("Content-Type"), "text/plain; charset=utf-8");
    const std::lock_guard lock(mutex);
    // A std::thread destroyed while joinable terminates the program, so each worker is joined
    // before the vector goes.
    for (std::thread& worker : workers)
        worker.join();
}

TEST_P(HttpServerTest, HeadGetsTheHeadOfTheAnswerWithoutItsBody)
{
    const auto shared = std::make_shared<const std::string>("a shared body\n");
    start([&](std::shared_ptr<HttpExchange> exchange) {
        HttpResponse response = textResponse(200, "twelve bytes");
        if (exchange->request().path() == "/shared")
            response.sharedBody = shared;
        exchange->answer(std::move(response));
    });
    // The lengths are those a GET would get: "twelve bytes" plus the newline that textResponse
    // adds is 13, and the shared text with its own newline is 14. For /shared both bodies are set,
    // so 14 also shows that sharedBody wins. Connection: close lets exchangeRaw return on the
    // close rather than after its time limit.
    for (const auto& [target, length] : {std::pair{"/", 13}, std::pair{"/shared", 14}}) {
        const std::string received =
            exchangeRaw(port(), "HEAD " + std::string(target) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(received.substr(0, received.find("\r\n")), "HTTP/1.1 200 OK") << target;
        EXPECT_NE(received.find("Content-Length: " + std::to_string(length) + "\r\n"), std::string::npos) << received;
        // The text must end with the blank line after the headers, so a single body byte sent by
        // mistake would fail here.
        EXPECT_TRUE(received.ends_with("\r\n\r\n")) << received;
    }
}

TEST_P(HttpServerTest, OneSharedBodyIsSentWholeToEveryConnection)
{
    std::string page;
    for (int i = 0; page.size() < 3'000'000; ++i)
        page += "line " + std::to_string(i) + "\n";
    // A copy of page, so that page stays an independent reference for the comparison at the end.
    const auto shared = std::make_shared<const std::string>(page);
    start([&](std::shared_ptr<HttpExchange> exchange) {
        HttpResponse response;
        response.body = "not this";
        response.sharedBody = shared;
        exchange->answer(std::move(response));
    });
    std::vector<std::future<std::optional<testkit::HttpReply>>> replies;
    for (int i = 0; i < 4; ++i)
        replies.push_back(std::async(std::launch::async, [this] { return testkit::httpGet(kAddress, port(), "/"); }));
    for (auto& reply : replies) {
        const auto got = reply.get();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, 200);
        // Compared inside EXPECT_TRUE so that a failure prints two sizes and not two texts of
        // three million bytes.
        EXPECT_TRUE(got->body == page) << got->body.size() << " bytes of " << page.size();
    }
    EXPECT_EQ(*shared, page); // sent from where it is, never moved from
}

// Here the test calls stop itself while a request is open. The waiting client must get a 503 with
// the stoppingLine set in start, the connection must close though the client did not ask for it,
// and the abandoned callback must run exactly once.
TEST_P(HttpServerTest, StopAnswersAWaitingRequestAndAbandonsIt)
{
    std::atomic<int> abandoned{0};
    std::promise<void> handed;
    start([&](std::shared_ptr<HttpExchange> exchange) {
        exchange->onAbandoned([&abandoned] { ++abandoned; });
        handed.set_value();
        // Never answered by the handler.
    });
    auto waiting = std::async(std::launch::async, [this] {
        return exchangeRaw(port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 5s);
    });
    // Stopping any earlier could come before the request reached the handler, and then there would
    // be no waiting exchange to abandon. The promise can be set once only, so this handler can
    // take just one request.
    ASSERT_EQ(handed.get_future().wait_for(5s), std::future_status::ready);
    server().stop();
    ASSERT_EQ(served().wait_for(5s), std::future_status::ready);
    const std::string received = waiting.get();
    EXPECT_EQ(received.substr(0, received.find("\r\n")), "HTTP/1.1 503 Service Unavailable");
    EXPECT_NE(received.find("\r\nConnection: close\r\n"), std::string::npos) << received;
    EXPECT_TRUE(received.ends_with("\r\n\r\ngoing away\n")) << received;
    EXPECT_EQ(abandoned, 1);
}

TEST_P(HttpServerTest, AnswersWaitingForSlowReadersAreBoundedAndASharedBodyCountsOnce)
{
    // Larger than the kernel buffers a connection can hold on either side, so that each waits.
    constexpr std::size_t kBody = 16 * 1024 * 1024;
    const auto shared = std::make_shared<const std::string>(kBody, 's');
    HttpServerSettings settings;
    // Room for two bodies of 16 MiB but not for three. Six shared readers counted singly would
    // need 96 MiB; counted once they take 16, and one owned body brings the total to 32.
    settings.limits.sendingBytesLimit = 40 * 1024 * 1024;
    // Longer than the test should take, so that a reader is cut off for being stalled and not
    // because its answer took too long to write.
    settings.limits.responseWriteLimit = 30s;
    settings.limits.stalledReaderAfter = 2s; // longer than the steps before the last one take
    std::vector<std::string> logged;
    std::mutex logMutex;
    settings.log = [&](const std::string& line) {
        const std::lock_guard lock(logMutex);
        logged.push_back(line);
    };
    start(
        [&](std::shared_ptr<HttpExchange> exchange) {
            HttpResponse response;
            if (exchange->request().path() == "/shared")
                response.sharedBody = shared;
            else if (exchange->request().path() == "/owned")
                response.body.assign(kBody, 'o');
            else
                response.body = "ok\n";
            exchange->answer(std::move(response));
        },
        settings);
    std::vector<std::unique_ptr<NonReadingClient>> readers;
    for (int i = 0; i < 6; ++i) {
        readers.push_back(std::make_unique<NonReadingClient>(port(), "/shared"));
        EXPECT_EQ(readers.back()->statusLine(), "HTTP/1.1 200 OK") << "shared reader " << i;
    }
    auto owned = std::make_unique<NonReadingClient>(port(), "/owned"); // 32 MiB of 40 now wait
    EXPECT_EQ(owned->statusLine(), "HTTP/1.1 200 OK");
    // A second owned body would make 48 MiB of the 40 allowed. The first owned reader has not yet
    // been idle for two seconds, so it cannot be cut off and the new answer is refused instead.
    const auto refused = testkit::httpGet(kAddress, port(), "/owned", {}, 5s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->header("Retry-After"), "1");
    EXPECT_EQ(refused->body, "too much is waiting to be sent: try again shortly\n");
    // A few bytes still fit beside the 32 MiB, so small answers go on being served while large
    // ones are refused.
    const auto small = testkit::httpGet(kAddress, port(), "/healthz", {}, 5s);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 200);
    {
        const std::lock_guard lock(logMutex);
        ASSERT_EQ(logged.size(), 1u);
        // 33554432 is 2 x 16 MiB: the shared body once and the owned body once. The refused answer
        // is not part of the sum.
        EXPECT_TRUE(logged[0].starts_with("answering 503 (1 so far): 33554432 bytes")) << logged[0];
    }
    // A reader that goes gives its bytes back.
    owned->close();
    int status = 0;
    // The server learns of the close in its own time, so the request is repeated, up to 50 times
    // with 20 ms between tries. A missing reply counts as status 0 and is tried again too.
    for (int i = 0; i < 50 && status != 200; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(20ms);
        const auto again = testkit::httpGet(kAddress, port(), "/owned", {}, 10s);
        status = again ? again->status : 0;
    }
    EXPECT_EQ(status, 200);

    // One that has not read for a while is cut off when a new answer needs its room: a few
    // clients that never read lock no one out.
    auto stalled = std::make_unique<NonReadingClient>(port(), "/owned");
    EXPECT_EQ(stalled->statusLine(), "HTTP/1.1 200 OK");
    // Just over the two seconds of stalledReaderAfter. After that the newcomer's 16 MiB would make
    // 48 again, and cutting the stalled reader off brings the sum back to 32.
    std::this_thread::sleep_for(2100ms);
    auto newcomer = std::make_unique<NonReadingClient>(port(), "/owned");
    EXPECT_EQ(newcomer->statusLine(), "HTTP/1.1 200 OK");
    const auto cutOff = stalled->readUntilClosed(5s);
    ASSERT_TRUE(cutOff) << "the stalled reader is still served";
    // Fewer bytes than the body alone, head included, shows that the connection ended in the
    // middle of the answer.
    EXPECT_LT(*cutOff, kBody);
    // This reader has been idle for longer than the one cut off, but closing it would free nothing
    // while others still wait for the same body.
    EXPECT_FALSE(readers[0]->readUntilClosed(100ms)) << "a reader of the shared body, which costs nothing more, was cut off";
}

TEST_P(HttpServerTest, HostIsNeededOnHttp11AndAnAbsoluteTargetIsServedAsItsPath)
{
    std::atomic<int> handled{0};
    start([&](std::shared_ptr<HttpExchange> exchange) {
        ++handled;
        exchange->answer(textResponse(200, exchange->request().target));
    });
    struct Case {
        std::string request;
        std::string statusLine;
        std::string body; // what the handler saw as the target, when it was asked
    };
    const std::vector<Case> cases = {
        {"GET /healthz HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", "an HTTP/1.1 request must name its Host\n"},
        {"GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "HTTP/1.1 400 Bad Request",
         "a request may have one Host only\n"},
        {"GET /healthz HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "/healthz\n"},
        {"GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK", "/healthz\n"},
        {"GET http://status.example/healthz?x=1 HTTP/1.1\r\nHost: status.example\r\n\r\n", "HTTP/1.1 200 OK",
         "/healthz?x=1\n"},
        {"GET HTTPS://status.example:8443 HTTP/1.1\r\nHost: status.example\r\n\r\n", "HTTP/1.1 200 OK", "/\n"},
        {"GET http://status.example?page=2 HTTP/1.1\r\nHost: status.example\r\n\r\n", "HTTP/1.1 200 OK",
         "/?page=2\n"},
        {"GET /go?to=http://elsewhere/x HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK", "/go?to=http://elsewhere/x\n"},
    };
    int asked = 0;
    for (const Case& c : cases) {
        std::string request = c.request;
        // Each request ends with an empty line, so inserting before its last two characters puts
        // the header after the last complete line and leaves the empty line at the end.
        request.insert(request.size() - 2, "Connection: close\r\n");
        const std::string received = exchangeRaw(port(), request);
        EXPECT_EQ(statusLineOf(received), c.statusLine) << c.request;
        EXPECT_TRUE(received.ends_with("\r\n\r\n" + c.body)) << received;
        // Counts the cases that should reach the handler, six of the eight. The final comparison
        // therefore also proves that the refused ones never did.
        asked += c.statusLine.ends_with("200 OK") ? 1 : 0;
    }
    EXPECT_EQ(handled, asked);
}

// Places taken by connections that have not sent a whole request head go to new connections,
// oldest first; connections with a whole request keep theirs.
TEST_P(HttpServerTest, TheOldestConnectionWithoutAWholeHeadGivesItsPlaceUp)
{
    HttpServerSettings settings;
    // Six places in all and three for one address, so the steps below can reach either limit
    // without the other.
    settings.limits.maxConnections = 6;
    settings.limits.connectionsPerAddress = 3;
    settings.limits.requestReadLimit = 30s; // the slow ones would keep their places meanwhile
    settings.limits.keepAliveIdle = 30s;
    std::mutex mutex;
    std::vector<std::shared_ptr<HttpExchange>> held;
    start(
        [&](std::shared_ptr<HttpExchange> exchange) {
            if (exchange->request().path() == "/hold") {
                const std::lock_guard lock(mutex);
                held.push_back(exchange);
                return;
            }
            exchange->answer(textResponse(200, "served"));
        },
        settings);
    const std::string slowHead = "GET / HTTP/1.1\r\nHost: x\r\n"; // never ends
    // Gives the server time to accept a connection and read its bytes before the next one comes,
    // so that the order of age is the order in slow.
    const auto settle = [] { std::this_thread::sleep_for(50ms); };

    // From one address: its oldest slow connection gives way to a normal client of the same address.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(std::make_unique<RawClient>("127.0.74.2", port()));
        slow.back()->send(slowHead);
        settle();
    }
    // The fourth connection from this address is over its limit of three, though only four of six
    // places are taken. slow[0] is told 503 and closed, and slow[1] and slow[2] remain.
    const auto same = testkit::httpGet(kAddress, port(), "/", {}, 5s, "127.0.74.2");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 200);
    const auto first = slow[0]->readUntilClosed(3s);
    ASSERT_TRUE(first) << "the oldest slow connection is still open";
    EXPECT_EQ(statusLineOf(*first), "HTTP/1.1 503 Service Unavailable");
    EXPECT_FALSE(slow[1]->readUntilClosed(100ms)) << "a younger slow connection was closed";

    // Over every address: with all six places taken, a fourth address gets the oldest one.
    for (const char* from : {"127.0.74.3", "127.0.74.3", "127.0.74.4", "127.0.74.4"}) {
        slow.push_back(std::make_unique<RawClient>(from, port()));
        slow.back()->send(slowHead);
        settle();
    }
    const auto other = testkit::httpGet(kAddress, port(), "/", {}, 5s, "127.0.74.5");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    EXPECT_TRUE(slow[1]->readUntilClosed(3s)) << "the oldest slow connection left is still open";
    EXPECT_FALSE(slow[2]->readUntilClosed(100ms));

    // Connections with whole requests waiting for their answers keep their places.
    slow.clear();
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(std::make_unique<RawClient>("127.0.74.6", port()));
        waiting.back()->send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    settle();
    // All three places of this address belong to requests awaiting an answer. None may be taken,
    // so this time the newcomer gets the 503.
    const auto refused = testkit::httpGet(kAddress, port(), "/", {}, 5s, "127.0.74.6");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(held.size(), 3u);
    for (const auto& exchange : held)
        exchange->answer(textResponse(200, "at last"));
}

// Behind a reverse proxy every connection comes from the proxy: X-Forwarded-For names the client.
TEST_P(HttpServerTest, ATrustedProxysForwardedClientIsTheAddressThatCounts)
{
    HttpServerSettings settings;
    settings.limits.connectionsPerAddress = 2;
    // The second entry cannot be parsed as an address. The cases below show that the valid one
    // beside it still works.
    settings.trustedProxies = {"127.0.75.2", "not an address"};
    std::mutex mutex;
    std::vector<std::shared_ptr<HttpExchange>> held;
    start(
        [&](std::shared_ptr<HttpExchange> exchange) {
            if (exchange->request().path() == "/hold") {
                const std::lock_guard lock(mutex);
                held.push_back(exchange);
                return;
            }
            exchange->answer(textResponse(200, exchange->request().clientAddress));
        },
        settings);
    struct Case {
        std::string from;
        std::string forwardedFor; // empty: none sent
        std::string client;
    };
    const std::vector<Case> cases = {
        {"127.0.75.2", "203.0.113.7", "203.0.113.7"},
        {"127.0.75.2", "198.51.100.1, 203.0.113.7", "203.0.113.7"},
        {"127.0.75.2", "203.0.113.7, 127.0.75.2", "203.0.113.7"},
        {"127.0.75.2", "2001:db8::1", "2001:db8::1"},
        {"127.0.75.2", "", "127.0.75.2"},
        {"127.0.75.2", "127.0.75.2", "127.0.75.2"},
        {"127.0.75.2", "bogus", "127.0.75.2"},
        {"127.0.75.3", "203.0.113.7", "127.0.75.3"}, // not trusted: its word does not count
    };
    for (const Case& c : cases) {
        testkit::HttpHeaderList headers;
        if (!c.forwardedFor.empty())
            headers.emplace_back("X-Forwarded-For", c.forwardedFor);
        const auto reply = testkit::httpGet(kAddress, port(), "/", headers, 5s, c.from);
        ASSERT_TRUE(reply) << c.forwardedFor;
        EXPECT_EQ(reply->body, c.client + "\n") << c.from << " " << c.forwardedFor;
    }

    // Through the proxy, one client's connections are bounded as its own; another's are not
    // held back by them, nor is the proxy's own address.
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 2; ++i) {
        waiting.push_back(std::make_unique<RawClient>("127.0.75.2", port()));
        waiting.back()->send("GET /hold HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 203.0.113.7\r\n\r\n");
    }
    // Waits up to half a second for both requests to reach the handler, since only then are both
    // known to count for 203.0.113.7. The lock is taken after the sleep and released at the end of
    // each round, or the handler could not add to held.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(10ms);
        const std::lock_guard lock(mutex);
        if (held.size() == 2)
            break;
    }
    const auto over = testkit::httpGet(kAddress, port(), "/", {{"X-Forwarded-For", "203.0.113.7"}}, 5s, "127.0.75.2");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 503);
    const auto another = testkit::httpGet(kAddress, port(), "/", {{"X-Forwarded-For", "203.0.113.8"}}, 5s, "127.0.75.2");
    ASSERT_TRUE(another);
    EXPECT_EQ(another->status, 200);
    // Without the header the connection counts for the proxy's own address. Two connections from
    // it are open at this point, the limit, yet they were charged to the forwarded client.
    const auto direct = testkit::httpGet(kAddress, port(), "/", {}, 5s, "127.0.75.2");
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->status, 200);
    const std::lock_guard lock(mutex);
    ASSERT_EQ(held.size(), 2u);
    for (const auto& exchange : held)
        exchange->answer(textResponse(200, "at last"));
}

TEST(OnceAMinuteTest, SaysTheFirstTimeThenOnceAMinute)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    OnceAMinute gate;
    // Times are passed in, so nothing sleeps. The minute runs from the last yes and includes its
    // end: 60s is due, 61s is one second later and is not, 200s is 140 seconds later and is. The
    // refusals at 1s and 59s do not push the next yes back.
    const std::vector<std::pair<std::chrono::seconds, bool>> asks = {
        {0s, true}, {1s, false}, {59s, false}, {60s, true}, {61s, false}, {200s, true},
    };
    for (const auto& [after, due] : asks)
        EXPECT_EQ(gate.due(start + after), due) << after.count();
}

} // namespace
} // namespace quellary
