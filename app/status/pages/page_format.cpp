#include "app/status/pages/page_format.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace quellary::status {

std::string percentText(const std::optional<double>& ratio, bool compact)
{
    if (!ratio || !std::isfinite(*ratio))
        return "–";
    const double clamped = std::fmin(1.0, std::fmax(0.0, *ratio));
    // Truncated, not rounded: 99.999 % must not read as 100 %.
    const double hundredths = std::floor(clamped * 10000.0 + 1e-9);
    char text[32];
    if (hundredths >= 10000.0)
        std::snprintf(text, sizeof text, "100");
    else
        std::snprintf(text, sizeof text, "%.2f", hundredths / 100.0);
    return std::string(text) + (compact ? "%" : " %");
}

std::optional<double> measuredSeconds(const std::optional<double>& seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return seconds;
    return std::round(*seconds * 1e9) / 1e9;
}

std::string latencyText(const std::optional<double>& seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return "–";
    char text[32];
    // Sub-millisecond and few-millisecond times keep their digits: a LAN server answers in 0.45 ms.
    const double ms = *seconds * 1000.0;
    if (ms < 10.0)
        std::snprintf(text, sizeof text, "%.3g ms", ms);
    else if (*seconds < 1.0)
        std::snprintf(text, sizeof text, "%.0f ms", ms);
    else
        std::snprintf(text, sizeof text, "%.2f s", *seconds);
    return text;
}

std::string durationText(std::int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    const auto part = [](std::int64_t value, const char* unit) { return std::to_string(value) + " " + unit; };
    if (seconds < 60)
        return part(seconds, "s");
    if (seconds < 3600)
        return part(seconds / 60, "min");
    if (seconds < 86400) {
        const std::int64_t minutes = seconds % 3600 / 60;
        return part(seconds / 3600, "h") + (minutes ? " " + part(minutes, "min") : "");
    }
    const std::int64_t hours = seconds % 86400 / 3600;
    return part(seconds / 86400, "d") + (hours ? " " + part(hours, "h") : "");
}

std::tm utcParts(std::int64_t unixSeconds)
{
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &time);
#else
    gmtime_r(&time, &parts);
#endif
    return parts;
}

std::string timeText(std::int64_t unixSeconds)
{
    const std::tm parts = utcParts(unixSeconds);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

std::string_view dayClass(const DaySummary& day)
{
    if (!day.uptime)
        return "none";
    const double uptime = *day.uptime;
    if (uptime >= 1.0)
        return "";
    if (uptime >= 0.99)
        return "hi";
    if (uptime >= 0.95)
        return "mid";
    if (uptime >= 0.80)
        return "low";
    return "bad";
}

std::string dayTooltip(const DaySummary& day)
{
    std::string text = dateOfDay(day.day) + ": ";
    if (!day.uptime)
        return text + "no data";
    text += percentText(day.uptime) + " up";
    if (*day.uptime >= 1.0 && day.incidents <= 0 && day.downSeconds <= 0)
        return text;
    if (day.incidents > 0)
        text += ", " + std::to_string(day.incidents) + (day.incidents == 1 ? " incident" : " incidents");
    else
        text += ", no incidents";
    if (day.downSeconds > 0)
        text += ", " + durationText(day.downSeconds) + " down";
    return text;
}

std::string greetingText(const ServerSummary& server)
{
    if (server.greetingForm.empty())
        return "–";
    std::string text = server.greetingForm;
    if (server.protocolRevision) {
        char revision[24];
        std::snprintf(revision, sizeof revision, "0x%04X", static_cast<unsigned>(*server.protocolRevision));
        text += ", revision ";
        text += revision;
    }
    return text;
}

} // namespace quellary::status
