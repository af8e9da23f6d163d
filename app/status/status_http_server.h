#pragma once

#include "app/status/route_answer.h"

#include <functional>
#include <memory>
#include <string>

namespace quellary::status {

// A small HTTP/1.1 server on one thread (Boost.Beast inside): keep-alive, a request's head at
// most 8 KiB and its body 1 KiB, 10 s to read a request and to write an answer, at most 1024
// connections (more are closed at once). The handler runs on the server's thread for each whole
// request; HEAD answers carry the length of the body they leave out.
class StatusHttpServer {
public:
    using Handler = std::function<RouteAnswer(const RouteRequest&)>;

    StatusHttpServer(Handler handler, std::function<void(const std::string&)> log);
    ~StatusHttpServer();
    StatusHttpServer(const StatusHttpServer&) = delete;
    StatusHttpServer& operator=(const StatusHttpServer&) = delete;

    // Listens on host:port (port 0: any free one); gives false and sets error when it cannot.
    bool bind(const std::string& host, int port, std::string& error);
    // The port listened on.
    int port() const;
    // Serves on the calling thread until stop().
    void run();
    // Makes run() return soon, closing every connection. Safe from any thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quellary::status
