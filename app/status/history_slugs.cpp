/*
 * Fits the configuration's slugs to the recorded ones, changing config in place and returning the
 * changed records for the caller to store.
 */
#include "app/status/history_slugs.h"

namespace quellary::status {

std::optional<std::vector<SlugRecord>> settleSlugsWithHistory(StatusConfig& config, HistoryStore& history)
{
    const std::optional<std::vector<SlugRecord>> records = history.slugRecords();
    if (!records)
        return std::nullopt;
    SlugSettlement settled = settleSlugs(slugWishesOf(config), *records);
    // Relies on settled.slugs having one entry per server, in the order of config.servers.
    for (std::size_t i = 0; i < config.servers.size(); ++i)
        config.servers[i].slug = std::move(settled.slugs[i]);
    return std::move(settled.changed);
}

} // namespace quellary::status
