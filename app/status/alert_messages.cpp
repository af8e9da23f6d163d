/*
 * Puts alerts into words and folds several notifications into one. alertMessage chooses title,
 * body and type by the alert's kind, and files the message under the server's slug; nowText adds
 * the present state where the kind alone does not tell it. combinedMessage takes messages made
 * this way and ranks their types by gravity. No state is kept between calls.
 */
#include "app/status/alert_messages.h"

#include "app/status/server_states.h"

#include <algorithm>

namespace quellary::status {

namespace {

// The titles a combined message's title names before "and N more".
constexpr std::size_t kTitlesNamed = 3;

int gravity(const std::string& type)
{
    if (type == "failure")
        return 3;
    if (type == "warning")
        return 2;
    if (type == "info")
        return 1;
    // "success" and unknown types rank lowest, so in combinedMessage they never displace the type
    // already chosen.
    return 0;
}

// "up.", or "down. Login server: …" with the reason of a failure.
std::string nowText(ServerState state, const std::string& reason)
{
    switch (state) {
    case ServerState::Up: return "up.";
    case ServerState::Degraded: return "up, slowly.";
    case ServerState::Partial: return "partly down. " + reason;
    case ServerState::Down: return "down. " + reason;
    case ServerState::Maintenance:
    case ServerState::NotDone:
    case ServerState::Unknown: break;
    }
    // The three states that break out of the switch say neither up nor down, and their reason is
    // left out.
    return "unknown.";
}

} // namespace

AlertMessage alertMessage(AlertKind kind, const ServerSummary& server, const std::string& reason)
{
    const std::string who = server.name + " (" + server.host + ")";
    switch (kind) {
    case AlertKind::Down: return {server.name + " is down", who + " is down. " + reason, "failure", server.slug};
    case AlertKind::Partial:
        return {server.name + " is partly down", who + " answers in part. " + reason, "warning", server.slug};
    case AlertKind::Recovered: return {server.name + " is up again", who + " is up again.", "success", server.slug};
    case AlertKind::Flapping:
        return {server.name + " is flapping",
                who + " keeps changing between up and failing; no more alerts until it settles. Now " +
                    nowText(server.state, reason),
                "warning", server.slug};
    case AlertKind::Settled: {
        // Here the type follows the state, not the kind: up gives "success", partial "warning",
        // the rest "failure".
        const bool good = countsAsUp(server.state);
        return {server.name + " has settled, " + (good ? "up" : server.state == ServerState::Partial ? "partly down" : "down"),
                who + " has stopped flapping. Now " + nowText(server.state, reason),
                good ? "success" : server.state == ServerState::Partial ? "warning" : "failure", server.slug};
    }
    }
    return {};
}

AlertMessage combinedMessage(const std::vector<AlertMessage>& messages)
{
    // A lone message keeps its about; a combined one leaves it empty, so it replaces nothing.
    if (messages.size() == 1)
        return messages.front();
    AlertMessage combined;
    // Starts from the lowest rank: "success", "warning", "info" end as "warning". An empty list
    // gives "success" with empty texts.
    combined.type = "success";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const AlertMessage& message = messages[i];
        if (i < kTitlesNamed)
            combined.title += (i == 0 ? "" : ", ") + message.title;
        combined.body += (i == 0 ? "" : "\n") + message.body;
        if (gravity(message.type) > gravity(combined.type))
            combined.type = message.type;
    }
    // Five messages give "A, B, C and 2 more"; the bodies are all kept.
    if (messages.size() > kTitlesNamed)
        combined.title += " and " + std::to_string(messages.size() - kTitlesNamed) + " more";
    return combined;
}

} // namespace quellary::status
