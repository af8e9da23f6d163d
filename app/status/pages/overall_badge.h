#pragma once

#include "app/status/language/texts.h"
#include "app/status/pages/badges.h"
#include "app/status/status_view.h"

#include <string>

namespace quellary::status {

// "status" and what every server adds up to, as the overview's line begins: "all up" in green
// when each is up or slow, else "2 of 40 down" in red, or "1 of 40 partial" in orange when none is
// down; without either, the worst other state ("maintenance", "unknown") in its colour; "no
// servers" in grey.
BadgeFace overallFace(const StatusOverview& overview, const Texts& texts = {});

// overallFace as an SVG badge, for /badge/status.svg.
std::string overallBadge(const StatusOverview& overview, const Texts& texts = {});

} // namespace quellary::status
