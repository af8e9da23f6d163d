#pragma once

#include "app/status/status_view.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quellary::status {

// Where the routes get what they show. Safe to call from any thread.
class StatusSource {
public:
    virtual ~StatusSource() = default;
    // Every server as of now.
    virtual StatusOverview overview() const = 0;
    // One server's summary; none for an unknown slug.
    virtual std::optional<ServerSummary> summary(const std::string& slug) const = 0;
    // One server with its charts, incidents and last log; none for an unknown slug.
    virtual std::optional<ServerDetail> detail(const std::string& slug) const = 0;
    // A number that changes whenever what overview() gives changes (but its generatedAt).
    virtual std::uint64_t changeCount() const = 0;
};

} // namespace quellary::status
