#pragma once

#include "app/status/alert_rules.h"
#include "app/status/status_view.h"

#include <string>
#include <vector>

namespace quellary::status {

// One notification: a title, a body and Apprise's type ("info", "success", "warning", "failure").
// about names what it tells of (a server's slug): a newer message about the same thing replaces
// an older one not sent yet. Empty: replaces nothing.
struct AlertMessage {
    std::string title;
    std::string body;
    std::string type;
    std::string about;
};

// What an alert of kind says of server; reason is the last check's, in words.
AlertMessage alertMessage(AlertKind kind, const ServerSummary& server, const std::string& reason);

// Several messages as one: the first titles in its title, every body, the gravest type.
AlertMessage combinedMessage(const std::vector<AlertMessage>& messages);

} // namespace quellary::status
