#pragma once

// A Beast body that is a shared, immutable string: an answer is written from the string where it
// is, so that one page sent to many connections is never copied for each. Inside http/ only.

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional/optional.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace quellary::http_detail {

struct SharedStringBody {
    using value_type = std::shared_ptr<const std::string>;

    static std::uint64_t size(const value_type& body) { return body ? body->size() : 0; }

    class writer {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body)
            : m_body(body)
        {
        }

        void init(boost::system::error_code& error) { error = {}; }

        // The whole body in one buffer, then nothing more.
        boost::optional<std::pair<const_buffers_type, bool>> get(boost::system::error_code& error)
        {
            error = {};
            if (!m_body || m_body->empty())
                return boost::none;
            return std::pair<const_buffers_type, bool>{
                boost::asio::const_buffer(m_body->data(), m_body->size()), false};
        }

    private:
        const value_type& m_body;
    };
};

} // namespace quellary::http_detail
