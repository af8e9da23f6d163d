#pragma once

// The bound on the bytes of answers waiting to be sent, over every connection together: a slow
// reader holds its answer until it has read it or its write limit ends, and a thousand of them
// must not hold a thousand copies of a large page. A shared body counts once, however many
// connections send it. When an answer needs room, connections that have been sending their own
// body for a while, oldest first, are cut off to make it: a few clients that never read must not
// lock out every other. Inside http/ only.

#include "process/once_a_minute.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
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

    // One connection's body counted while it sends it; the count ends with the Hold.
    class Hold {
    public:
        Hold() = default;
        Hold(SendingBytes* owner, std::uint64_t id);
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold();

    private:
        SendingBytes* m_owner = nullptr;
        std::uint64_t m_id = 0;
    };

    // A connection sending for stalledAfter or longer may be cut off for an answer that needs
    // its room.
    SendingBytes(std::size_t limit, std::chrono::milliseconds stalledAfter,
                 std::function<void(const std::string&)> log);

    // Counts body as being sent by one more connection, or nothing when it would take the bytes
    // waiting over the limit even after cutting off the connections that have sent a body of
    // their own alone for stalledAfter or longer, oldest first. cutOff is how this connection is
    // cut off; it is called on another connection's thread, under no lock, and must only post.
    // The one body waiting is always let through, so that no answer is too large to be sent.
    std::optional<Hold> hold(const std::shared_ptr<const std::string>& body, std::function<void()> cutOff);

private:
    struct Sender {
        std::shared_ptr<const std::string> body;
        std::chrono::steady_clock::time_point since;
        std::function<void()> cutOff;
    };

    void release(std::uint64_t id);
    // Under the mutex: sender's count ends.
    void forget(std::map<std::uint64_t, Sender>::iterator sender);

    const std::size_t m_limit;
    const std::chrono::milliseconds m_stalledAfter;
    const std::function<void(const std::string&)> m_log;
    std::mutex m_mutex;
    // The connections sending, by the order they started (ids only grow), and how many send
    // each body.
    std::map<std::uint64_t, Sender> m_senders;
    std::unordered_map<const std::string*, std::size_t> m_bodies;
    std::uint64_t m_nextId = 1;
    std::size_t m_bytes = 0;
    std::uint64_t m_refusals = 0;
    std::uint64_t m_cutOffs = 0;
    OnceAMinute m_refusalLog;
    OnceAMinute m_cutOffLog;
};

} // namespace quellary::http_detail
