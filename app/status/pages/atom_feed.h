#pragma once

#include "app/status/language/texts.h"
#include "app/status/status_view.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quellary::status {

inline constexpr std::string_view kFeedPath = "/feed.atom";
// "/server/<slug>/feed.atom", the slug percent-encoded.
std::string serverFeedPath(std::string_view slug);

// A feed holds the newest this many entries.
inline constexpr std::size_t kFeedEntries = 100;
// A maintenance time enters the feed this long before it begins, and leaves it when it ends.
inline constexpr std::int64_t kFeedMaintenanceAhead = 86400;

// The Atom feed (RFC 4287) of every server (slug empty) or of slug's: each incident's start and,
// once it has ended, its end; the notices from their start on (kept after they end, as long as
// the configuration has them); and the maintenance times that begin within
// kFeedMaintenanceAhead or go on. Entries' ids are name-based UUIDs of what they tell, and their
// times are the times of what they tell, so that both are the same after a restart. Newest first,
// at most kFeedEntries; links are relative to the service's root. Its words in the language of
// texts; the ids the same in every language.
std::string renderAtomFeed(const StatusOverview& overview, const FeedHistory& history, std::string_view slug,
                           std::int64_t now, const Texts& texts = {});

// Unix seconds as RFC 3339 in UTC: "2027-01-04T22:05:00Z".
std::string rfc3339Time(std::int64_t unixSeconds);

} // namespace quellary::status
