/*
 * Reads a maintenance window from text and tells whether a local weekday and minute fall inside
 * it. parseMaintenanceWindow splits the text at the first blank and the first dash, and minutesOf
 * checks each time strictly. contains relies on what the parser ensures: start and end differ, and
 * the start is below 24:00.
 */
#include "app/status/maintenance_window.h"

#include <array>
#include <cctype>

namespace quellary::status {

namespace {

std::string lowerCased(std::string_view text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// "HH:MM" (24:00 allowed as an end) to minutes, or nothing.
std::optional<int> minutesOf(std::string_view text)
{
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    for (const std::size_t i : {0, 1, 3, 4})
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (minutes > 59 || hours > 24 || (hours == 24 && minutes != 0))
        return std::nullopt;
    return hours * 60 + minutes;
}

} // namespace

bool MaintenanceWindow::contains(int day, int minuteOfDay) const
{
    const auto onDay = [this](int d) { return !weekday || *weekday == d; };
    // The end is exclusive: 04:00-04:10 covers minutes 240 to 249. An end of 24:00 is 1440, above
    // every minute of the day, so such a window lasts to midnight. For "Sun 23:30-00:30", Monday
    // 00:10 takes the other branch: (1 + 6) % 7 is 0, Sunday, and 10 is below 30.
    if (startMinute < endMinute)
        return onDay(day) && minuteOfDay >= startMinute && minuteOfDay < endMinute;
    // Past midnight: the evening part on its day, the morning part on the day after.
    return (onDay(day) && minuteOfDay >= startMinute) || (onDay((day + 6) % 7) && minuteOfDay < endMinute);
}

std::optional<MaintenanceWindow> parseMaintenanceWindow(std::string_view text, std::string& error)
{
    // Set in advance for the plain failure returns below; an unknown day replaces it and success
    // clears it.
    error = "a maintenance window reads \"Mon 07:00-07:30\" or \"daily 04:00-04:10\"";
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string day = lowerCased(text.substr(0, blank));
    std::string_view times = text.substr(blank + 1);
    while (!times.empty() && times.front() == ' ')
        times.remove_prefix(1);

    static constexpr std::array<std::string_view, 7> kDays{"sunday",   "monday", "tuesday", "wednesday",
                                                           "thursday", "friday", "saturday"};
    MaintenanceWindow window;
    if (day != "daily") {
        // Only the whole name or its first three letters match, so "tues" is refused. The index is
        // the weekday number, which fixes the array's order.
        for (int d = 0; d < 7; ++d)
            if (day == kDays[d] || day == kDays[d].substr(0, 3))
                window.weekday = d;
        if (!window.weekday) {
            error = "unknown day \"" + std::string(text.substr(0, blank)) +
                    "\" in a maintenance window (Mon...Sun or daily)";
            return std::nullopt;
        }
    }
    const std::size_t dash = times.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto start = minutesOf(times.substr(0, dash));
    const auto end = minutesOf(times.substr(dash + 1));
    // Equal times are refused because contains would read them as a window of 24 hours.
    if (!start || !end || *start == 24 * 60 || *start == *end)
        return std::nullopt;
    window.startMinute = *start;
    window.endMinute = *end;
    error.clear();
    return window;
}

} // namespace quellary::status
