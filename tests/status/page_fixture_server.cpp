// Serves the status pages drawn from made-up data, for the browser test: the pages, the stylesheet,
// the icon, badges, API documents and metrics (and one page that breaks the policy), each with the Content-Security-Policy the service
// sends, in the language that ?lang= or Accept-Language chooses, as the service's. It stands in for quellary-status, whose routes it imitates, so that the pages are tested in
// a browser on their own.
//
//   page_fixture_server ADDRESS SERVERS SECONDS
//
// Listens on ADDRESS (a loopback address) at a port the system picks, prints "port N" and serves
// until its standard input ends or SECONDS have passed, whichever comes first. Each connection
// gets one answer and is closed.

#include "app/status/pages/api_json.h"
#include "app/status/pages/badges.h"
#include "app/status/pages/overview_page.h"
#include "app/status/pages/page_assets.h"
#include "app/status/pages/server_page.h"
#include "app/status/pages/status_metrics.h"
#include "tests/status/sample_status.h"
#include "text/letter_case.h"
#include "text/percent_decoding.h"

#include <variant>
#include <utility> // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio.hpp>

#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

using namespace quellary;
using boost::asio::ip::tcp;

// What answer() decides about a request; Session::reply() adds the headers around it.
struct Answer {
    int status = 200;
    std::string type;
    std::string body;
};

// Returns a pointer into overview.servers, valid as long as that list is unchanged, or null for an
// unknown slug, which callers turn into a 404.
const status::ServerSummary* findServer(const status::StatusOverview& overview, std::string_view slug)
{
    for (const status::ServerSummary& server : overview.servers) {
        if (server.slug == slug)
            return &server;
    }
    return nullptr;
}

// The value of name in query; none when absent.
std::optional<std::string> queryValue(std::string_view query, std::string_view name)
{
    // Takes one pair per round: "page=2&lang=pt-BR" first gives "page=2", then "lang=pt-BR". The
    // first match wins. A name without "=" counts as present with an empty value, which is not the
    // same as none. Names are compared as sent, only the value is decoded.
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.substr(0, pair.find('=')) == name)
            return formDecoded(pair.find('=') == std::string_view::npos ? "" : pair.substr(pair.find('=') + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// Maps a request's path to a page. A branch that finds no server or no such badge falls through to
// the 404 at the end, so an unknown slug needs no handling of its own.
Answer answer(const status::StatusOverview& overview, std::string_view path,
              const std::optional<std::string>& acceptLanguage)
{
    constexpr const char* kHtml = "text/html; charset=utf-8";
    constexpr const char* kSvg = "image/svg+xml";
    constexpr const char* kJson = "application/json";
    const std::size_t question = path.find('?');
    const std::string_view query = question == std::string_view::npos ? std::string_view() : path.substr(question + 1);
    // Shortens only the view; query still points into the caller's string.
    if (question != std::string_view::npos)
        path = path.substr(0, question);
    // Owns the decoded text that the view passed to chooseLanguage() points to.
    const auto lang = queryValue(query, "lang");
    const status::LanguageChoice choice =
        status::chooseLanguage(lang ? std::optional<std::string_view>(*lang) : std::nullopt,
                               acceptLanguage ? std::optional<std::string_view>(*acceptLanguage) : std::nullopt,
                               status::Language::English);
    // Links on the page carry the language on only when the query chose it, not when the header
    // did.
    const status::Texts texts(choice.language, choice.fromQuery);

    if (path == "/") {
        const auto filters = status::readOverviewQuery(query, texts);
        // readOverviewQuery() gives either the filters or an error text; std::get below is valid
        // only once the error is ruled out.
        if (const auto* error = std::get_if<std::string>(&filters))
            return {400, "text/plain; charset=utf-8", *error + "\n"};
        return {200, kHtml, status::renderOverview(overview, std::get<status::OverviewQuery>(filters), texts)};
    }
    if (path == "/style.css")
        return {200, "text/css; charset=utf-8", std::string(status::stylesheet())};
    // Breaks the policy on purpose, so the browser test can see that violations reach its log.
    if (path == "/csp-canary")
        return {200, kHtml,
                "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>canary</title>"
                "<link rel=\"icon\" href=\"/favicon.ico\" type=\"image/svg+xml\"></head><body>"
                "<p style=\"color: red\">inline style</p><script>document.title = 'ran';</script></body></html>"};
    if (path == "/favicon.ico")
        return {200, kSvg, std::string(status::faviconSvg())};
    if (path == "/api/v1/servers")
        return {200, kJson, status::serversJson(overview)};
    if (path == "/metrics")
        return {200, "text/plain; version=0.0.4; charset=utf-8", status::metricsText(overview)};
    if (path.starts_with("/server/")) {
        // 8 is the length of "/server/", so "/server/aden" leaves "aden".
        if (const status::ServerSummary* server = findServer(overview, path.substr(8))) {
            status::ServerDetail detail = testkit::sampleDetail(*server, overview.intervalSeconds, overview.generatedAt);
            // Hands the notices and maintenance windows that main() attached to the overview on to
            // this server's page.
            detail.extras = overview.extras;
            return {200, kHtml, status::renderServerPage(detail, overview.intervalSeconds, overview.generatedAt, texts)};
        }
    }
    if (path.starts_with("/badge/")) {
        const std::string_view rest = path.substr(7);
        // "aden/status.svg" splits at 4 into the slug "aden" and "/status.svg", which keeps its
        // slash. Without a slash there is no server and none of the comparisons below can match.
        const std::size_t slash = rest.find('/');
        const status::ServerSummary* server =
            slash == std::string_view::npos ? nullptr : findServer(overview, rest.substr(0, slash));
        const std::string_view what = slash == std::string_view::npos ? "" : rest.substr(slash);
        if (server && what == "/status.svg")
            return {200, kSvg, status::statusBadge(*server, texts)};
        if (server && what == "/response.svg")
            return {200, kSvg, status::responseBadge(*server, texts)};
        if (server && what == "/shields.json")
            return {200, kJson, status::shieldsEndpointJson(*server, overview.intervalSeconds, false, texts)};
        // The names come from kUptimePeriods, so a period added there is served here without a
        // change.
        for (const status::UptimePeriod period : status::kUptimePeriods) {
            if (server && what == "/uptime/" + std::string(status::periodName(period)) + ".svg")
                return {200, kSvg, status::uptimeBadge(*server, period, texts)};
        }
    }
    return {404, "text/plain; charset=utf-8", std::string(texts.tr("Not found.")) + "\n"};
}

// One connection: start() reads the request's headers, reply() answers and closes. No one else
// holds the session, so each pending operation's handler keeps a shared_ptr to it, and it is
// destroyed once the last handler is gone.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, const status::StatusOverview& overview)
        : m_socket(std::move(socket))
        , m_overview(overview)
    {
    }

    // Needs a shared_ptr to own the session already, as shared_from_this() throws otherwise; that
    // is why this is not done in the constructor.
    void start()
    {
        auto self = shared_from_this();
        // Reads to the blank line that ends the headers, 16384 bytes at most. A longer request or
        // a broken connection gives an error, and the session then goes without an answer.
        boost::asio::async_read_until(m_socket, boost::asio::dynamic_buffer(m_request, 16384), "\r\n\r\n",
                                      [self](boost::system::error_code error, std::size_t) {
                                          if (!error)
                                              self->reply();
                                      });
    }

private:
    void reply()
    {
        // "GET /path HTTP/1.1"
        const std::size_t first = m_request.find(' ');
        // In "GET /server/aden?lang=ru HTTP/1.1" the blanks are at 3 and 24, which leaves the 20
        // characters between them. The method is not looked at, and a request without two blanks
        // is answered as "/".
        const std::size_t second = m_request.find(' ', first + 1);
        const std::string path = first == std::string::npos || second == std::string::npos
            ? std::string("/")
            : m_request.substr(first + 1, second - first - 1);
        // "Accept-Language: …" among the headers, its name in either case.
        std::optional<std::string> acceptLanguage;
        // Steps from one line end to the next, starting after the request line, and stops at the
        // last one, behind which nothing follows. If the header comes twice the later one wins,
        // and the value keeps the blank after the colon.
        for (std::size_t at = m_request.find("\r\n"); at != std::string::npos && at + 2 < m_request.size();
             at = m_request.find("\r\n", at + 2)) {
            const std::size_t end = m_request.find("\r\n", at + 2);
            const std::string line = m_request.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && lowerAsciiText(line.substr(0, colon)) == "accept-language")
                acceptLanguage = line.substr(colon + 1);
        }
        const Answer found = answer(m_overview, path, acceptLanguage);
        // Kept in a member because async_write() does not copy the bytes: a local string would be
        // gone before they are sent. Content-Length counts bytes, as body.size() does, so text
        // outside ASCII comes out right.
        m_response = "HTTP/1.1 " + std::to_string(found.status) + (found.status == 200 ? " OK" : " Not Found") +
            "\r\nContent-Type: " + found.type + "\r\nContent-Length: " + std::to_string(found.body.size()) +
            "\r\nContent-Security-Policy: " + std::string(status::contentSecurityPolicy()) +
            "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n" +
            found.body;
        auto self = shared_from_this();
        boost::asio::async_write(m_socket, boost::asio::buffer(m_response),
                                 [self](boost::system::error_code, std::size_t) {
                                     boost::system::error_code ignored;
                                     // Closes whether or not the write succeeded. The error_code
                                     // overloads do not throw when the browser has already gone.
                                     self->m_socket.shutdown(tcp::socket::shutdown_both, ignored);
                                     self->m_socket.close(ignored);
                                 });
    }

    tcp::socket m_socket;
    // Belongs to main() and has to outlive every session.
    const status::StatusOverview& m_overview;
    // The read's dynamic buffer only refers to this string, so it must stay in place until the
    // handler has run.
    std::string m_request;
    std::string m_response;
};

// Accepts one connection and, from its handler, asks for the next. start() returns at once, so a
// slow browser does not hold up others. The acceptor and the overview are captured by reference
// and must outlive the io_context's run.
void acceptNext(tcp::acceptor& acceptor, const status::StatusOverview& overview)
{
    acceptor.async_accept([&acceptor, &overview](boost::system::error_code error, tcp::socket socket) {
        // Ends the chain: after an accept error no further connection is taken, while sessions
        // already started go on.
        if (error)
            return;
        std::make_shared<Session>(std::move(socket), overview)->start();
        acceptNext(acceptor, overview);
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: page_fixture_server ADDRESS SERVERS SECONDS\n";
        return 2;
    }
    const auto address = boost::asio::ip::make_address(argv[1]);
    // Checked before anything listens, so that the pages cannot be reached from another machine.
    if (!address.is_loopback()) {
        std::cerr << "page_fixture_server: only loopback addresses\n";
        return 2;
    }
    const auto servers = static_cast<std::size_t>(std::atoi(argv[2]));
    // atoi() gives 0 for text that is no number, which the run below turns into one second.
    const int seconds = std::atoi(argv[3]);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    status::StatusOverview overview = testkit::sampleOverview(servers, now);
    // A notice and the maintenance to come, as a configuration gives them.
    auto extras = std::make_shared<status::PageExtras>();
    // Began an hour ago and ends in a day, so it holds from the first request on. It lists no
    // servers and so concerns all of them, and it is announced at its start, as the
    // configuration's reader does it.
    extras->notices.push_back({"Перезапуск логин-сервера ночью / The login server restarts tonight.", now - 3600, now + 86400, {}, {}, now - 3600});
    std::string error;
    // At most three servers get windows, and fewer when SERVERS is smaller: the first a daily one,
    // the others one on Mondays.
    for (std::size_t i = 0; i < 3 && i < overview.servers.size(); ++i) {
        status::ServerWindows windows{overview.servers[i].slug, overview.servers[i].name, {}};
        if (const auto window = status::parseMaintenanceWindow(i == 0 ? "daily 04:00-04:10" : "Mon 07:00-07:30", error))
            windows.windows.push_back(*window);
        extras->maintenance.push_back(std::move(windows));
    }
    overview.extras = extras;

    // Declared after the overview and so destroyed before it, together with the sessions still
    // pending, which refer to the overview. Only main() runs it, so handlers run one at a time and
    // need no locks.
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(address, 0));
    // The acceptor listens already, so the test may connect as soon as it reads this. endl
    // flushes, without which the line could stay in the buffer of a pipe.
    std::cout << "port " << acceptor.local_endpoint().port() << std::endl;
    acceptNext(acceptor, overview);

    // The test closes our input when it is done: stop then, and end as a program should (so
    // that a sanitizer's leak check runs).
    boost::asio::posix::stream_descriptor input(io, ::dup(STDIN_FILENO));
    std::array<char, 64> ignored{};
    // A std::function, because the handler has to name it to start the next read. What arrives is
    // thrown away; only the end of the input, which comes as an error, stops the server.
    std::function<void()> readInput = [&] {
        input.async_read_some(boost::asio::buffer(ignored), [&](boost::system::error_code error, std::size_t) {
            if (error)
                io.stop();
            else
                readInput();
        });
    };
    readInput();
    // Bounded: the server stops by itself, whatever the test does.
    io.run_for(std::chrono::seconds(seconds > 0 ? seconds : 1));
    return 0;
}
