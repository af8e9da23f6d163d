#pragma once

#include "app/exporter/http_bounds.h"
#include "app/exporter/request_context.h"

#include <httplib.h>

#include <atomic>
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

    // Lets the bound listening socket queue as many connections as the system allows:
    // cpp-httplib asks for 5, and a burst of new connections beyond that waits for the client's
    // connection retries, seconds each.
    void widenListenQueue();
    // Serves on the bound socket until requestStop(). On stop, requests not yet answered get 503,
    // those being answered finish, and every connection closes. False when the listening socket
    // failed or the reading thread could not start.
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

    const HttpBounds m_bounds;
    const Log m_log;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_stopCalled{false};
    std::unique_ptr<Connections> m_connections;
};

} // namespace quellary
