/*
 * Reduces the states of all servers to one badge face and draws it with badgeSvg. One pass counts
 * the down and partial servers and remembers the worst of the remaining troubled states; a fixed
 * order of precedence then picks the message and the colour.
 */
#include "app/status/pages/overall_badge.h"

#include "app/status/language/local_formats.h"

#include <algorithm>
#include <array>

namespace quellary::status {

BadgeFace overallFace(const StatusOverview& overview, const Texts& texts)
{
    BadgeFace face{texts.tr("status"), texts.tr("no servers"), "#9f9f9f"};
    if (overview.servers.empty())
        return face;
    long long down = 0;
    long long partial = 0;
    // The states that neither count as up nor as down, worst first; the worst seen, or none.
    constexpr std::array kOthers{ServerState::Maintenance, ServerState::Unknown, ServerState::NotDone};
    // An index into kOthers, where smaller is worse and the array's size means none seen.
    std::size_t worstOther = kOthers.size();
    for (const ServerSummary& server : overview.servers) {
        if (server.state == ServerState::Down) {
            ++down;
        } else if (server.state == ServerState::Partial) {
            ++partial;
        } else if (!countsAsUp(server.state)) {
            const auto at = static_cast<std::size_t>(std::find(kOthers.begin(), kOthers.end(), server.state) - kOthers.begin());
            // Unknown (1) followed by Maintenance (0) leaves 0. A state that is not in kOthers
            // yields the size, 3, and so changes nothing.
            worstOther = std::min(worstOther, at);
        }
    }
    const Language language = texts.language();
    const std::string total = wholeNumberText(static_cast<long long>(overview.servers.size()), language);
    if (down > 0) {
        // Down hides partial: with 2 down and 5 partial of 40, the badge says "2 of 40 down". The
        // total counts each server, whatever its state.
        face.message = texts.trn("{1} of {2} down", "{1} of {2} down", down, {wholeNumberText(down, language), total});
        face.color = std::string(stateFacts(ServerState::Down).badgeColor);
    } else if (partial > 0) {
        face.message = texts.trn("{1} of {2} partial", "{1} of {2} partial", partial,
                                 {wholeNumberText(partial, language), total});
        face.color = std::string(stateFacts(ServerState::Partial).badgeColor);
    } else if (worstOther < kOthers.size()) {
        const StateFacts& facts = stateFacts(kOthers[worstOther]);
        face.message = texts.tr(facts.badgeWords.data());
        face.color = std::string(facts.badgeColor);
    } else {
        face.message = texts.tr("all up");
        face.color = std::string(stateFacts(ServerState::Up).badgeColor);
    }
    return face;
}

std::string overallBadge(const StatusOverview& overview, const Texts& texts)
{
    return badgeSvg(overallFace(overview, texts));
}

} // namespace quellary::status
