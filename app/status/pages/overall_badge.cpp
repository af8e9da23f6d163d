#include "app/status/pages/overall_badge.h"

#include "app/status/language/local_formats.h"

#include <array>

namespace quellary::status {

BadgeFace overallFace(const StatusOverview& overview, const Texts& texts)
{
    BadgeFace face{texts.tr("status"), texts.tr("no servers"), "#9f9f9f"};
    if (overview.servers.empty())
        return face;
    long long down = 0;
    long long partial = 0;
    const StateFacts* worstOther = nullptr;
    // The states that neither count as up nor as down, worst first.
    constexpr std::array kOthers{ServerState::Maintenance, ServerState::Unknown, ServerState::NotDone};
    for (const ServerSummary& server : overview.servers) {
        if (server.state == ServerState::Down) {
            ++down;
        } else if (server.state == ServerState::Partial) {
            ++partial;
        } else if (!countsAsUp(server.state)) {
            for (const ServerState other : kOthers) {
                if (server.state != other)
                    continue;
                if (!worstOther || other == ServerState::Maintenance ||
                    (other == ServerState::Unknown && worstOther->state == ServerState::NotDone))
                    worstOther = &stateFacts(other);
            }
        }
    }
    const Language language = texts.language();
    const std::string total = wholeNumberText(static_cast<long long>(overview.servers.size()), language);
    if (down > 0) {
        face.message = texts.trn("{1} of {2} down", "{1} of {2} down", down, {wholeNumberText(down, language), total});
        face.color = std::string(stateFacts(ServerState::Down).badgeColor);
    } else if (partial > 0) {
        face.message = texts.trn("{1} of {2} partial", "{1} of {2} partial", partial,
                                 {wholeNumberText(partial, language), total});
        face.color = std::string(stateFacts(ServerState::Partial).badgeColor);
    } else if (worstOther) {
        face.message = texts.tr(worstOther->badgeWords.data());
        face.color = std::string(worstOther->badgeColor);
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
