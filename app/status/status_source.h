#pragma once

#include "app/status/status_view.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quellary::status {

// Where the routes get what they show. Each source is used on one thread (its own loop's).
class StatusSource {
public:
    virtual ~StatusSource() = default;
    // Every server as of now; valid until the source next changes (on the thread that uses it),
    // so that thousands of servers are not copied for each page.
    virtual const StatusOverview& overview() const = 0;
    // One server's summary; none for an unknown slug.
    virtual std::optional<ServerSummary> summary(const std::string& slug) const = 0;
    // One server with its charts, incidents and last log; none for an unknown slug.
    virtual std::optional<ServerDetail> detail(const std::string& slug) const = 0;
    // A number that changes whenever what overview() gives changes (but its generatedAt).
    virtual std::uint64_t changeCount() const = 0;
    // The pages' language for a visitor who asks for none of theirs.
    virtual Language configuredLanguage() const { return Language::English; }
    // The newest incidents, at most perServer each, of slug's server or (slug empty) of every
    // server; none where the source reads no history (and for an unknown slug).
    virtual std::optional<FeedHistory> feedHistory(const std::string& slug, int perServer) const
    {
        (void)slug;
        (void)perServer;
        return std::nullopt;
    }
};

} // namespace quellary::status
