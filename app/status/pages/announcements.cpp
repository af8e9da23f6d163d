/*
 * Writes the notices section of a page and the wording of maintenance times. appendAnnouncements
 * first gathers the notices that hold and the maintenance near enough to tell, merges servers that
 * share a time, and only then writes, so that a page with neither gets no section at all. An empty
 * slug means the overview, which adds server names and limits the number of lines; a server's page
 * leaves both out. The clock and countdown wording is shared with other callers through
 * maintenanceLine and maintenanceWhen.
 */
#include "app/status/pages/announcements.h"

#include "app/status/language/local_formats.h"
#include "app/status/pages/markup_escape.h"
#include "app/status/pages/page_format.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <tuple>
#include <vector>

namespace quellary::status {
namespace {

// The weekdays, Sunday first, as the maintenance lines name them.
constexpr std::array<const char*, 7> kWeekdays{translatable("Sunday"),   translatable("Monday"),
                                               translatable("Tuesday"),  translatable("Wednesday"),
                                               translatable("Thursday"), translatable("Friday"),
                                               translatable("Saturday")};

// A maintenance line names at most this many servers.
constexpr std::size_t kNamesOnALine = 10;

// The % 25 lets minute 1440 come out as "24:00", the end of a day: 1440 / 60 is 24, and 24 % 25 is
// still 24. Minute 450 gives "07:30".
std::string clockText(int minuteOfDay)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minuteOfDay / 60 % 25, minuteOfDay % 60);
    return text;
}

std::string zoned(std::string clock, const std::string& zone)
{
    return zone.empty() ? clock : clock + " " + zone;
}

// Words for a start still ahead; maintenanceLine deals with one already reached. Minutes round up,
// so 61 seconds is (61 + 59) / 60 = 2 min and the last second still says 1. Hours round down: 7199
// seconds is 1 h. From 86400 seconds on, the count comes from time.daysAhead and not from dividing
// the seconds.
std::string comingText(const MaintenanceTime& time, std::int64_t now, const Texts& texts)
{
    const std::int64_t ahead = time.start - now;
    const Language language = texts.language();
    if (ahead < 3600)
        return texts.tr("in {1} min", {wholeNumberText(std::max<std::int64_t>(1, (ahead + 59) / 60), language)});
    if (ahead < 86400)
        return texts.tr("in {1} h", {wholeNumberText(ahead / 3600, language)});
    if (time.daysAhead <= 1)
        return texts.tr("tomorrow");
    return texts.trn("in {1} day", "in {1} days", time.daysAhead, {wholeNumberText(time.daysAhead, language)});
}

// A Unix time in the service's zone, as the configuration wrote it: "2027-01-09 18:00 MSK".
std::string localTimeText(std::int64_t unixSeconds, Language language)
{
    const auto time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    localtime_r(&time, &parts);
    // timegm reads the local parts as if they were UTC, which makes the division below count local
    // days. Unix time 82800 in a zone two hours ahead is 01:00 the next day: timegm gives 90000,
    // hence day 1, where 82800 / 86400 would give day 0. It works on a copy because timegm
    // rewrites its argument, and parts must keep its zone for %Z.
    std::tm civil = parts;
    const std::int64_t day = static_cast<std::int64_t>(timegm(&civil)) / 86400;
    char zone[16] = {};
    std::strftime(zone, sizeof zone, "%Z", &parts);
    return zoned(dateTimeText(day, parts.tm_hour, parts.tm_min, language), zone);
}

// One maintenance time of some servers.
struct ComingMaintenance {
    MaintenanceTime time;
    std::vector<const std::string*> names;
};

void appendNotice(std::string& page, const Notice& notice, bool withServers, const Texts& texts)
{
    page += "<li class=\"notice\">";
    if (withServers && !notice.names.empty()) {
        page += "<span class=\"about\">";
        for (std::size_t i = 0; i < notice.names.size(); ++i) {
            if (i)
                page += ", ";
            appendEscapedHtml(page, notice.names[i]);
        }
        page += ":</span> ";
    }
    appendEscapedHtml(page, notice.text);
    if (notice.until) {
        page += " <span class=\"until\">";
        appendEscapedHtml(page, texts.tr("until {1}", {localTimeText(*notice.until, texts.language())}));
        page += "</span>";
    }
    page += "</li>";
}

} // namespace

std::string maintenanceWhen(const MaintenanceTime& time, const Texts& texts)
{
    // The weekday is translated here, since the table holds only the untranslated names. The zone
    // is written once, after the end.
    return texts.tr("{1} {2}–{3}", {texts.tr(kWeekdays[static_cast<std::size_t>(time.weekday % 7)]),
                                    clockText(time.startMinute), zoned(clockText(time.endMinute), time.zone)});
}

std::string maintenanceLine(const MaintenanceTime& time, std::int64_t now, const Texts& texts)
{
    if (time.start <= now)
        return texts.tr("Maintenance now, until {1}", {zoned(clockText(time.endMinute), time.zone)});
    return texts.tr("Maintenance on {1}, {2}", {maintenanceWhen(time, texts), comingText(time, now, texts)});
}

void appendAnnouncements(std::string& page, const PageExtras& extras, std::int64_t now, std::string_view slug,
                         const Texts& texts)
{
    const bool overview = slug.empty();
    std::vector<const Notice*> notices;
    for (const Notice& notice : extras.notices)
        if (notice.holdsAt(now) && (overview || notice.concerns(slug)))
            notices.push_back(&notice);

    // Servers that share a time share its line; soonest first.
    std::map<std::tuple<std::int64_t, std::int64_t>, ComingMaintenance> coming;
    // The range is counted from now to the start. Maintenance that already goes on has a
    // difference of zero or less, so it always passes.
    const std::int64_t ahead = overview ? kOverviewMaintenanceAhead : kServerMaintenanceAhead;
    MaintenanceTimes times(now);
    for (const ServerWindows& server : extras.maintenance) {
        if (!overview && server.slug != slug)
            continue;
        for (const MaintenanceWindow& window : server.windows) {
            const MaintenanceTime& time = times.next(window);
            if (time.start - now > ahead)
                continue;
            // The key's order is the order of the lines: by start, then by end. Servers share a
            // line only when both are equal.
            ComingMaintenance& line = coming[{time.start, time.end}];
            line.time = time;
            // Compares addresses, not texts: a server whose two windows fall on the same time is
            // named once, while two servers that happen to have the same name are both listed.
            if (std::find(line.names.begin(), line.names.end(), &server.name) == line.names.end())
                line.names.push_back(&server.name);
        }
    }
    if (notices.empty() && coming.empty())
        return;

    page += "<section class=\"notices\" id=\"notices\" aria-label=\"";
    page += texts.tr("Notices");
    page += "\"><ul>";
    for (const Notice* notice : notices)
        appendNotice(page, *notice, overview, texts);
    std::size_t shown = 0;
    for (const auto& [key, line] : coming) {
        // A server's page never stops here, so shown reaches coming.size() and the closing count
        // below is skipped.
        if (overview && shown == kOverviewMaintenanceLines)
            break;
        ++shown;
        page += "<li class=\"maintenance\">";
        appendEscapedHtml(page, maintenanceLine(line.time, now, texts));
        if (overview) {
            page += ": <span class=\"about\">";
            for (std::size_t i = 0; i < line.names.size() && i < kNamesOnALine; ++i) {
                if (i)
                    page += ", ";
                appendEscapedHtml(page, *line.names[i]);
            }
            // With 12 servers, ten are named and this adds "and 2 more".
            if (line.names.size() > kNamesOnALine)
                appendEscapedHtml(page, " " + texts.tr("and {1} more", {wholeNumberText(
                                                        static_cast<long long>(line.names.size() - kNamesOnALine),
                                                        texts.language())}));
            page += "</span>";
        }
        page += "</li>";
    }
    // Seven times on the overview give five lines and a count of 2. The "3 days" in the text is
    // kOverviewMaintenanceAhead spelled out, so the wording and its translations have to change
    // together with that constant.
    if (shown < coming.size()) {
        page += "<li class=\"maintenance more\">";
        const auto more = static_cast<long long>(coming.size() - shown);
        appendEscapedHtml(page, texts.trn("and {1} more maintenance time in the next 3 days",
                                          "and {1} more maintenance times in the next 3 days", more,
                                          {wholeNumberText(more, texts.language())}));
        page += "</li>";
    }
    page += "</ul></section>\n";
}

} // namespace quellary::status
