#pragma once

#include "app/status/history_store.h"
#include "app/status/status_config.h"

#include <optional>
#include <vector>

namespace quellary::status {

// Gives config's servers their slugs as history knows them (see settleSlugs), so that no server
// takes over another's history. Gives what history is to remember from now on (for
// HistoryStore::rememberSlugs, on the thread that writes); none when history could not be read,
// and then the slugs from the configuration alone stay.
std::optional<std::vector<SlugRecord>> settleSlugsWithHistory(StatusConfig& config, HistoryStore& history);

} // namespace quellary::status
