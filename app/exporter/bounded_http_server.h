#pragma once

#include "app/exporter/http_bounds.h"

#include <httplib.h>

#include <atomic>

namespace quellary {

// cpp-httplib's server, with every connection held to HttpBounds: a whole request must arrive
// within its time and byte limits (cpp-httplib alone limits each read and each header line, but
// not how many lines a client trickles in), a response must leave within its time, idle
// connections close, and connections that waited too long for a thread are answered 503.
class BoundedHttpServer : public httplib::Server {
public:
    explicit BoundedHttpServer(const HttpBounds& bounds);

    // Lets the bound listening socket queue as many connections as the system allows:
    // cpp-httplib asks for 5, and a burst of new connections beyond that waits for the client's
    // connection retries, seconds each.
    void widenListenQueue();
    // Ends listen_after_bind(): no new connections; those open finish their request. Safe from
    // any thread, also before listening started (it then ends at once) and more than once.
    void requestStop();
    // Whether the request being handled on this thread waited longer than
    // HttpBounds::connectionQueueLimit for a thread.
    static bool requestWaitedTooLong();

private:
    bool process_and_close_socket(socket_t sock) override;
    void stopIfListening();
    bool stopping() const;

    const HttpBounds m_bounds;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_stopCalled{false};
};

} // namespace quellary
