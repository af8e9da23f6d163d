#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellary::status {

// A weekly window in which a server is expected to be away: "Mon 07:00-07:30" or
// "daily 04:00-04:10", in local time. A window whose end is not after its start runs past
// midnight into the next day ("Sun 23:30-00:30").
struct MaintenanceWindow {
    std::optional<int> weekday; // 0 = Sunday ... 6 = Saturday; none: every day
    int startMinute = 0;        // minutes after midnight
    int endMinute = 0;

    // Whether the local time (weekday 0 = Sunday, minutes after midnight) lies inside.
    bool contains(int weekday, int minuteOfDay) const;
};

// Reads a window's text; day names in English, three letters or whole, any case. Gives nothing
// and sets error for anything else.
std::optional<MaintenanceWindow> parseMaintenanceWindow(std::string_view text, std::string& error);

} // namespace quellary::status
