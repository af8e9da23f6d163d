#pragma once

#include "app/exporter/http_bounds.h"
#include "app/exporter/request_context.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quellary {

// cpp-httplib's request parsing and routing, with connections held to HttpBounds. One thread
// reads every connection without blocking until a whole request has arrived (within its time and
// byte limits), so slow and idle clients hold no thread; only then does a worker thread answer it.
// /probe requests have a pool of threads of their own, so probes waiting for their results never
// hold back /metrics or the page. Connections beyond the bounds, in total or from one address,
// are answered 503 and closed; so are requests that waited too long for a thread.
class BoundedHttpServer : public httplib::Server {
public:
    using Log = std::function<void(const std::string&)>;

    // log hears one line about connections refused and threads that cannot start.
    BoundedHttpServer(const HttpBounds& bounds, Log log);
    ~BoundedHttpServer() override;

    // Binds the listening socket to host and port (0: any free port); gives the port, or -1.
    int bindTo(const std::string& host, int port);
    // Serves on the bound socket until requestStop(). On stop, requests not yet answered get 503,
    // those being answered finish, and every connection closes. A failed accept closes the
    // listening socket in cpp-httplib; it is then bound again, so a passing shortage or network
    // error does not end the server. False when it cannot be bound again or the reading thread
    // could not start.
    bool serve();
    // Ends serve(). Safe from any thread, also before serving started (it then ends at once) and
    // more than once.
    void requestStop();
    // Whether the request being handled on this thread waited longer than
    // HttpBounds::connectionQueueLimit for a thread.
    static bool requestWaitedTooLong();
    // The request being handled on this thread.
    static const RequestContext& currentRequest();

private:
    struct Connections;

    bool process_and_close_socket(socket_t sock) override;
    void stopIfListening();
    // Lets the bound listening socket queue as many connections as the system allows:
    // cpp-httplib asks for 5, and a burst of new connections beyond that waits for the client's
    // connection retries, seconds each.
    void widenListenQueue();
    // After a failed accept: waits a moment, then binds the same address again.
    bool listenAgain(int acceptError);

    const HttpBounds m_bounds;
    const Log m_log;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_stopCalled{false};
    std::unique_ptr<Connections> m_connections;
    std::string m_host;
    int m_port = -1;
    std::chrono::steady_clock::time_point m_lastAcceptFailureLogged{};
};

} // namespace quellary
