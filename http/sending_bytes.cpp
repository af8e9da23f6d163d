/*
 * Keeps count, under one mutex, of the large answers being sent. hold() admits a body, if need be
 * after dropping stalled senders, and gives a Hold; when that ends it calls release(), which leads
 * to forget(), the one place where the byte count goes down. The senders, the bodies and the byte
 * count change together: m_bytes is the sum of the sizes of the distinct bodies in m_bodies. A
 * Hold keeps a plain pointer to its owner, so the SendingBytes must outlive it.
 */
#include "http/sending_bytes.h"

#include <utility>
#include <vector>

namespace quellary::http_detail {

SendingBytes::Hold::Hold(SendingBytes* owner, std::uint64_t id)
    : m_owner(owner)
    , m_id(id)
{
}

SendingBytes::Hold::Hold(Hold&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_id(other.m_id)
{
}

SendingBytes::Hold& SendingBytes::Hold::operator=(Hold&& other) noexcept
{
    // Without this check, moving a Hold onto itself would release a count that is still in use.
    if (this != &other) {
        if (m_owner)
            m_owner->release(m_id);
        m_owner = std::exchange(other.m_owner, nullptr);
        m_id = other.m_id;
    }
    return *this;
}

SendingBytes::Hold::~Hold()
{
    if (m_owner)
        m_owner->release(m_id);
}

SendingBytes::SendingBytes(std::size_t limit, std::chrono::milliseconds stalledAfter,
                           std::function<void(const std::string&)> log)
    : m_limit(limit)
    , m_stalledAfter(stalledAfter)
    , m_log(std::move(log))
{
}

std::optional<SendingBytes::Hold> SendingBytes::hold(const std::shared_ptr<const std::string>& body,
                                                     std::function<void()> cutOff)
{
    // A Hold without an owner releases nothing. It still differs from an empty optional, which
    // means the answer is refused.
    if (!body || body->size() <= kAlwaysSent)
        return Hold();
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::function<void()>> cut;
    std::vector<std::string> lines;
    std::optional<Hold> held;
    {
        const std::lock_guard lock(m_mutex);
        const auto counted = m_bodies.find(body.get());
        // With a limit of 100000 and bodies of 60000 and 30000 waiting, a new one of 50000 does
        // not fit; once the stalled 60000 is cut off, the total would be 80000 and it does.
        const auto fits = [&] {
            return counted != m_bodies.end() || m_bytes == 0 || m_bytes + body->size() <= m_limit;
        };
        // Oldest first; a body others send too frees nothing when one of them goes.
        for (auto sender = m_senders.begin();
             !fits() && sender != m_senders.end() && now - sender->second.since >= m_stalledAfter;) {
            if (m_bodies[sender->second.body.get()] > 1) {
                ++sender;
                continue;
            }
            cut.push_back(std::move(sender->second.cutOff));
            ++m_cutOffs;
            // Steps on before the erase, which invalidates only the iterator of the erased entry.
            forget(sender++);
        }
        if (!cut.empty() && m_cutOffLog.due())
            lines.push_back("cut off " + std::to_string(m_cutOffs) +
                            " slow readers so far, to make room for answers (" + std::to_string(m_limit) +
                            " bytes may wait to be sent; said at most once a minute)");
        if (fits()) {
            const std::uint64_t id = m_nextId++;
            // Bodies are told apart by address, not by text; the pointer kept here stops that
            // address from being reused while it is counted.
            m_senders.emplace(id, Sender{body, now, std::move(cutOff)});
            if (++m_bodies[body.get()] == 1)
                m_bytes += body->size();
            held.emplace(this, id);
        } else {
            ++m_refusals;
            if (m_refusalLog.due())
                lines.push_back("answering 503 (" + std::to_string(m_refusals) +
                                " so far): " + std::to_string(m_bytes) +
                                " bytes of answers wait for slow readers, of at most " +
                                std::to_string(m_limit) + " (said at most once a minute)");
        }
    }
    // Run after the lock is gone: a callback that ended a Hold would call release(), which locks
    // the same mutex.
    for (const auto& callback : cut)
        callback();
    for (const std::string& line : lines)
        m_log(line);
    return held;
}

void SendingBytes::release(std::uint64_t id)
{
    const std::lock_guard lock(m_mutex);
    // A sender that was cut off is already gone when its Hold ends; ids are not reused, so no
    // other sender is hit.
    if (const auto sender = m_senders.find(id); sender != m_senders.end())
        forget(sender);
}

void SendingBytes::forget(std::map<std::uint64_t, Sender>::iterator sender)
{
    const auto body = m_bodies.find(sender->second.body.get());
    if (body != m_bodies.end() && --body->second == 0) {
        m_bytes -= sender->second.body->size();
        m_bodies.erase(body);
    }
    m_senders.erase(sender);
}

} // namespace quellary::http_detail
