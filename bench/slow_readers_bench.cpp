// The HTTP server with clients that ask for a large page and never read it: its memory, and how
// long a small answer (/healthz) takes meanwhile. Prints one line of figures.
//   quellary_bench_slow_readers MODE [clients, default 150] [page MiB, default 25]
// MODE: shared (one shared body, the sending bound on), copies (a copy of the page for each
// answer, the bound on), copies-unbounded (a copy for each, no bound: how it was before).

#include "http/http_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kAddress = "127.0.81.1";

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double memoryMiB(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name + ":"))
            return std::stod(line.substr(name.size() + 1)) / 1024;
    }
    return 0;
}

// One GET over a new connection, read to its end; its time in milliseconds, and its status line.
std::pair<double, std::string> timedGet(int port, const std::string& target)
{
    const auto start = Clock::now();
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address(kAddress), static_cast<unsigned short>(port)});
    asio::write(socket, asio::buffer("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    std::string received;
    boost::system::error_code error;
    asio::read(socket, asio::dynamic_buffer(received), error);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return {ms, received.substr(0, received.find("\r\n"))};
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "shared";
    const int clients = argc > 2 ? std::stoi(argv[2]) : 150;
    const std::size_t pageBytes = (argc > 3 ? std::stoul(argv[3]) : 25) * 1024 * 1024;
    if (mode != "shared" && mode != "copies" && mode != "copies-unbounded") {
        std::cerr << "MODE is shared, copies or copies-unbounded\n";
        return 2;
    }

    std::string text;
    text.reserve(pageBytes);
    for (int i = 0; text.size() < pageBytes; ++i)
        text += "<tr><td>server " + std::to_string(i) + "</td><td>up</td></tr>\n";
    const auto page = std::make_shared<const std::string>(std::move(text));

    asio::io_context io{1};
    quellary::HttpServerSettings settings;
    settings.limits.maxConnections = 4096;
    settings.limits.connectionsPerAddress = 4096;
    settings.limits.responseWriteLimit = 60s; // the readers stay for the whole measure
    if (mode == "copies-unbounded")
        settings.limits.sendingBytesLimit = std::numeric_limits<std::size_t>::max();
    quellary::HttpServer server(io, settings, [&](std::shared_ptr<quellary::HttpExchange> exchange) {
        quellary::HttpResponse response;
        if (exchange->request().path() == "/healthz")
            response.body = "ok\n";
        else if (mode == "shared")
            response.sharedBody = page;
        else
            response.body = *page;
        exchange->answer(std::move(response));
    });
    std::string error;
    if (!server.bind(kAddress, 0, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    server.start();
    std::thread serving([&] { io.run(); });
    const int port = server.port();
    timedGet(port, "/healthz");
    const double rssBefore = memoryMiB("VmRSS");

    // The slow readers: each asks for the page and reads its status line only.
    asio::io_context clientIo;
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> sockets;
    std::vector<std::array<char, 64>> firstBytes(static_cast<std::size_t>(clients));
    int started = 0;
    int refused = 0;
    const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    for (int i = 0; i < clients; ++i) {
        auto socket = std::make_unique<asio::ip::tcp::socket>(clientIo);
        socket->open(asio::ip::tcp::v4());
        socket->set_option(asio::socket_base::receive_buffer_size(4096));
        socket->connect({asio::ip::make_address(kAddress), static_cast<unsigned short>(port)});
        asio::write(*socket, asio::buffer(request));
        socket->async_read_some(asio::buffer(firstBytes[static_cast<std::size_t>(i)]),
                                [&, i](const boost::system::error_code&, std::size_t count) {
                                    const std::string head(firstBytes[static_cast<std::size_t>(i)].data(),
                                                           count);
                                    (head.starts_with("HTTP/1.1 200") ? started : refused) += 1;
                                });
        sockets.push_back(std::move(socket));
    }
    clientIo.run_for(20s);
    std::this_thread::sleep_for(500ms); // the server has copied what it will copy

    std::vector<double> healthz;
    std::string healthzStatus;
    for (int i = 0; i < 50; ++i) {
        auto [ms, status] = timedGet(port, "/healthz");
        healthz.push_back(ms);
        healthzStatus = status;
    }
    std::sort(healthz.begin(), healthz.end());
    const double rssWith = memoryMiB("VmRSS");
    const double peak = memoryMiB("VmHWM");

    std::printf(
        "%s: %d slow readers of a %.0f MiB page: %d answered 200, %d refused; RSS %.0f MiB before, %.0f MiB "
        "with them (peak %.0f MiB); /healthz p50 %.2f ms, max %.2f ms (%s)\n",
        mode.c_str(), clients, static_cast<double>(page->size()) / (1024 * 1024), started, refused, rssBefore,
        rssWith, peak, healthz[healthz.size() / 2], healthz.back(), healthzStatus.c_str());
    sockets.clear();
    server.stop();
    serving.join();
    return 0;
}
