/*
 * Turns the values of a status view into the short texts that the pages show, and picks the colour
 * class of a day. The functions keep no state, and take the unit space and the form of dates from
 * the language helpers. A missing or non-finite ratio or latency becomes a dash, not a number. A
 * day's tooltip is put together from the percentage and duration functions, so a change to either
 * shows there too.
 */
#include "app/status/pages/page_format.h"

#include "app/status/language/local_formats.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace quellary::status {

std::string percentText(const std::optional<double>& ratio, bool compact, Language language)
{
    if (!ratio || !std::isfinite(*ratio))
        return "–";
    // Clamped before the cut, so 1.2 gives 100 and -0.1 gives 0. With 0.99999 the product is
    // 9999.9, cut to 9999 and shown as 99.99. The 1e-9 keeps a product that binary rounding left
    // just under a whole number from losing a hundredth.
    const double clamped = std::fmin(1.0, std::fmax(0.0, *ratio));
    // Truncated, not rounded: 99.999 % must not read as 100 %.
    const double hundredths = std::floor(clamped * 10000.0 + 1e-9);
    std::string text = hundredths >= 10000.0 ? std::string("100") : decimalText(hundredths / 100.0, 2, language);
    if (!compact && language != Language::PortugueseBrazil)
        text += unitSpace(language);
    return text + "%";
}

std::optional<double> measuredSeconds(const std::optional<double>& seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return seconds;
    return std::round(*seconds * 1e9) / 1e9;
}

std::string latencyText(const std::optional<double>& seconds, Language language)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return "–";
    char text[32];
    const bool russian = language == Language::Russian;
    const std::string space(unitSpace(language));
    // Sub-millisecond and few-millisecond times keep their digits: a LAN server answers in 0.45 ms.
    const double ms = *seconds * 1000.0;
    std::string_view unit = russian ? "мс" : "ms";
    // The format follows the size: 0.00045 s gets up to three significant digits, 0.45 ms; 0.042 s
    // whole milliseconds, 42 ms; 1.25 s stays in seconds.
    if (ms < 10.0) {
        std::snprintf(text, sizeof text, "%.3g", ms);
    } else if (*seconds < 1.0) {
        std::snprintf(text, sizeof text, "%.0f", ms);
    } else {
        std::snprintf(text, sizeof text, "%.2f", *seconds);
        unit = russian ? "с" : "s";
    }
    std::string written = text;
    if (const std::size_t point = written.find('.'); point != std::string::npos && language != Language::English)
        written[point] = ',';
    return written + space + std::string(unit);
}

namespace {

// The units of a length of time: seconds, minutes, hours, days.
struct TimeUnits {
    std::string_view second, minute, hour, day;
};

TimeUnits timeUnitsOf(Language language)
{
    switch (language) {
    case Language::Russian: return {"с", "мин", "ч", "дн."};
    case Language::English:
    case Language::PortugueseBrazil:
    case Language::Spanish: break;
    }
    return {"s", "min", "h", "d"};
}

} // namespace

std::string durationText(std::int64_t seconds, Language language)
{
    if (seconds < 0)
        seconds = 0;
    const TimeUnits units = timeUnitsOf(language);
    const std::string space(unitSpace(language));
    const auto part = [&](std::int64_t value, std::string_view unit) {
        return wholeNumberText(value, language) + space + std::string(unit);
    };
    if (seconds < 60)
        return part(seconds, units.second);
    if (seconds < 3600)
        return part(seconds / 60, units.minute);
    // What is smaller than the second unit is cut, not rounded, and a second unit of zero is left
    // out: 11100 s is 3 h 5 min, 10830 s just 3 h.
    if (seconds < 86400) {
        const std::int64_t minutes = seconds % 3600 / 60;
        return part(seconds / 3600, units.hour) + (minutes ? " " + part(minutes, units.minute) : "");
    }
    const std::int64_t hours = seconds % 86400 / 3600;
    return part(seconds / 86400, units.day) + (hours ? " " + part(hours, units.hour) : "");
}

std::tm utcParts(std::int64_t unixSeconds)
{
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
#ifdef _WIN32
    // Windows takes the result first, POSIX the time first.
    gmtime_s(&parts, &time);
#else
    gmtime_r(&time, &parts);
#endif
    return parts;
}

std::string timeText(std::int64_t unixSeconds, Language language)
{
    // Integer division cuts towards zero, so a time before 1970 is shifted first: -1 gives day -1
    // and second 86399 of it, 23:59, where plain division would give day 0 and second -1.
    const std::int64_t day = (unixSeconds >= 0 ? unixSeconds : unixSeconds - 86399) / 86400;
    const std::int64_t inDay = unixSeconds - day * 86400;
    return dateTimeText(day, static_cast<int>(inDay / 3600), static_cast<int>(inDay % 3600 / 60), language) + " UTC";
}

std::string_view dayClass(const DaySummary& day)
{
    if (!day.uptime)
        return "none";
    const double uptime = *day.uptime;
    // The limits are tested from the top, against the ratio itself and not its text: 0.99 is still
    // "hi", 0.9899 is "mid". The empty class leaves the stylesheet's default colour.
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

std::string dayTooltip(const DaySummary& day, const Texts& texts)
{
    const Language language = texts.language();
    const std::string date = dateText(day.day, language);
    if (!day.uptime)
        return texts.tr("{1}: no data", {date});
    std::string text = texts.tr("{1}: {2} up", {date, percentText(day.uptime, false, language)});
    // A day's ratio can be full while an incident or some time down is on record, so all three are
    // tested before the short form is used.
    if (*day.uptime >= 1.0 && day.incidents <= 0 && day.downSeconds <= 0)
        return text;
    if (day.incidents > 0)
        text += ", " + texts.trn("{1} incident", "{1} incidents", day.incidents,
                                 {wholeNumberText(day.incidents, language)});
    else
        text += std::string(", ") + texts.tr("no incidents");
    if (day.downSeconds > 0)
        text += ", " + texts.tr("{1} down", {durationText(day.downSeconds, language)});
    return text;
}

std::string greetingText(const ServerSummary& server, const Texts& texts)
{
    if (server.greetingForm.empty())
        return "–";
    // The forms the greeting decoder names.
    static constexpr const char* kForms[] = {translatable("short"), translatable("plain"), translatable("encrypted"),
                                             translatable("unrecognised")};
    // A form that is not in the list is shown as it came, untranslated.
    std::string text = server.greetingForm;
    for (const char* form : kForms) {
        if (server.greetingForm == form)
            text = texts.tr(form);
    }
    if (server.protocolRevision) {
        char revision[24];
        std::snprintf(revision, sizeof revision, "0x%04X", static_cast<unsigned>(*server.protocolRevision));
        text = texts.tr("{1}, revision {2}", {text, revision});
    }
    return text;
}

} // namespace quellary::status
