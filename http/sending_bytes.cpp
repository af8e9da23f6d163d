#include "http/sending_bytes.h"

#include <utility>

namespace quellary::http_detail {

SendingBytes::Hold::Hold(SendingBytes* owner, std::shared_ptr<const std::string> body)
    : m_owner(owner)
    , m_body(std::move(body))
{
}

SendingBytes::Hold::Hold(Hold&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_body(std::move(other.m_body))
{
}

SendingBytes::Hold& SendingBytes::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        if (m_owner)
            m_owner->release(m_body.get());
        m_owner = std::exchange(other.m_owner, nullptr);
        m_body = std::move(other.m_body);
    }
    return *this;
}

SendingBytes::Hold::~Hold()
{
    if (m_owner)
        m_owner->release(m_body.get());
}

SendingBytes::SendingBytes(std::size_t limit, std::function<void(const std::string&)> log)
    : m_limit(limit)
    , m_log(std::move(log))
{
}

std::optional<SendingBytes::Hold> SendingBytes::hold(const std::shared_ptr<const std::string>& body)
{
    if (!body || body->size() <= kAlwaysSent)
        return Hold();
    std::string line;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto sender = m_senders.find(body.get()); sender != m_senders.end()) {
            ++sender->second; // counted already
            return Hold(this, body);
        }
        if (m_bytes == 0 || m_bytes + body->size() <= m_limit) {
            m_senders.emplace(body.get(), 1);
            m_bytes += body->size();
            return Hold(this, body);
        }
        ++m_refusals;
        if (m_refusalLog.due())
            line = "answering 503 (" + std::to_string(m_refusals) + " so far): " + std::to_string(m_bytes) +
                " bytes of answers wait for slow readers, of at most " + std::to_string(m_limit) +
                " (said at most once a minute)";
    }
    if (!line.empty())
        m_log(line);
    return std::nullopt;
}

void SendingBytes::release(const std::string* body)
{
    const std::lock_guard lock(m_mutex);
    const auto sender = m_senders.find(body);
    if (sender == m_senders.end() || --sender->second > 0)
        return;
    m_bytes -= body->size();
    m_senders.erase(sender);
}

} // namespace quellary::http_detail
