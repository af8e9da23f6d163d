#pragma once

// The bound on the bytes of answers waiting to be sent, over every connection together: a slow
// reader holds its answer until it has read it or its write limit ends, and a thousand of them
// must not hold a thousand copies of a large page. A shared body counts once, however many
// connections send it. Inside http/ only.

#include "process/once_a_minute.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quellary::http_detail {

class SendingBytes {
public:
    // Bodies up to this are sent whatever the bound: an answer to /healthz must not wait for
    // a large page's readers, and the connections' bound keeps them few.
    static constexpr std::size_t kAlwaysSent = 16 * 1024;

    // One body counted while a connection sends it; the count ends with the Hold.
    class Hold {
    public:
        Hold() = default;
        Hold(SendingBytes* owner, std::shared_ptr<const std::string> body);
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold();

    private:
        SendingBytes* m_owner = nullptr;
        std::shared_ptr<const std::string> m_body;
    };

    SendingBytes(std::size_t limit, std::function<void(const std::string&)> log);

    // Counts body as being sent, or nothing when it would take the bytes waiting over the
    // limit. The one body waiting is always let through, so that no answer is too large to
    // be sent ever.
    std::optional<Hold> hold(const std::shared_ptr<const std::string>& body);

private:
    void release(const std::string* body);

    const std::size_t m_limit;
    const std::function<void(const std::string&)> m_log;
    std::mutex m_mutex;
    // Each body counted, by the connections sending it.
    std::unordered_map<const std::string*, std::size_t> m_senders;
    std::size_t m_bytes = 0;
    std::uint64_t m_refusals = 0;
    OnceAMinute m_refusalLog;
};

} // namespace quellary::http_detail
