#pragma once

#include "http/http_message.h"

#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace quellary {

// One request waiting for its answer.
class HttpExchange {
public:
    virtual ~HttpExchange() = default;

    // The request, whole. Valid as long as the exchange.
    virtual const HttpRequest& request() const = 0;
    // The loop that serves the exchange's connection: the handler and onAbandoned run on its
    // thread, and work tied to the exchange (a timer, say) belongs there.
    virtual boost::asio::io_context& io() const = 0;
    // Sends response as the answer. Safe from any thread (the writing happens on the loop). Only
    // the first call counts; a call after the exchange was abandoned does nothing.
    virtual void answer(HttpResponse response) = 0;
    // onAbandoned runs once, on the loop's thread, if the exchange ends before an answer is
    // sent: its client closed the connection, or the server is stopping (and answered 503
    // itself). Set it from the handler, before the handler returns; later, from the loop only.
    virtual void onAbandoned(std::function<void()> onAbandoned) = 0;
};

using HttpHandler = std::function<void(std::shared_ptr<HttpExchange> exchange)>;

} // namespace quellary
