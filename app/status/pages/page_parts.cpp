/*
 * Builds the HTML pieces that the status pages are put together from, each appended to the
 * caller's string. appendPageStart leaves body and main open for the content and appendPageEnd
 * closes them, so the two come as a pair with the other pieces between them. The pieces for a
 * server read one ServerSummary and write its facts, uptime and bar of days, with classes that the
 * stylesheet colours. Names and messages from the data are escaped, but several translated labels
 * are written as they are, so their translations must hold no markup characters.
 */
#include "app/status/pages/page_parts.h"

#include "app/status/pages/markup_escape.h"
#include "app/status/pages/page_format.h"
#include "app/status/language/local_formats.h"

#include <algorithm>

namespace quellary::status {

void appendPageStart(std::string& page, std::string_view title, int refreshSeconds, const Texts& texts,
                     std::string_view ownTarget, std::string_view feedPath, std::string_view feedTitle)
{
    page += "<!DOCTYPE html>\n<html lang=\"";
    page += texts.tag();
    page += "\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<meta name=\"color-scheme\" content=\"light dark\">\n"
            "<meta http-equiv=\"refresh\" content=\"";
    // An interval under five seconds would reload the page almost without pause, so 0, 2 or a
    // negative number all become 5.
    page += std::to_string(std::max(5, refreshSeconds));
    page += "\">\n<title>";
    page += escapeHtml(title);
    page += "</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n"
            "<link rel=\"icon\" href=\"/favicon.ico\" type=\"image/svg+xml\">\n";
    if (!feedPath.empty()) {
        page += "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"";
        // A feed reader asks for no language: the link says this page's.
        appendEscapedHtml(page, texts.pinnedLink(feedPath));
        page += "\" title=\"";
        appendEscapedHtml(page, feedTitle);
        page += "\">\n";
    }
    page += "</head>\n<body>\n<main>\n";
    // Plain links, so that no script is needed; each language named in itself.
    page += "<nav class=\"languages\" aria-label=\"";
    page += texts.tr("Language");
    page += "\">";
    for (const Language language : kLanguages) {
        if (language == texts.language()) {
            page += "<span aria-current=\"true\" lang=\"";
            page += languageTag(language);
            page += "\">";
            page += languageName(language);
            page += "</span>";
            continue;
        }
        page += "<a href=\"";
        // Made from the page's own target, so that a change of language stays on the same page. It
        // is escaped because an & between parameters has to be an entity in markup.
        appendEscapedHtml(page, Texts::linkIn(ownTarget, language));
        page += "\" hreflang=\"";
        page += languageTag(language);
        page += "\" lang=\"";
        page += languageTag(language);
        page += "\">";
        page += languageName(language);
        page += "</a>";
    }
    page += "</nav>\n";
}

// Closes what appendPageStart opened, so it must be the last piece of a page. An empty time zone
// leaves its part of the footer out.
void appendPageEnd(std::string& page, std::int64_t generatedAt, std::string_view timeZone, const Texts& texts)
{
    page += "<footer>";
    page += escapeHtml(texts.tr("Drawn {1}", {timeText(generatedAt, texts.language())}));
    if (!timeZone.empty()) {
        page += " · ";
        page += escapeHtml(texts.tr("days counted in {1}", {timeZone}));
    }
    page += " · <a href=\"/api/v1/servers\">JSON</a> · <a href=\"/metrics\">";
    page += texts.tr("metrics");
    page += "</a></footer>\n</main>\n</body>\n</html>\n";
}

void appendStateBadge(std::string& page, ServerState state, const Texts& texts)
{
    page += "<span class=\"state ";
    page += stateFacts(state).cssClass;
    page += "\">";
    // Only the pointer is handed on, not the length, so the words of a state must end in a NUL, as
    // a whole literal does; a view of part of a string would run on past its end.
    page += texts.tr(stateFacts(state).words.data());
    page += "</span>";
}

namespace {

// A login or game result in the page's language: the check's own words in English, else what its
// state says (the details stay in the last check's log).
std::string probeText(const std::string& english, const std::string& state, bool isLogin,
                      const std::optional<double>& latency, const std::optional<HandshakeSummary>& handshake,
                      const Texts& texts)
{
    // English passes the check's own words through. An empty result is a dash in any language,
    // whatever the state says.
    if (texts.language() == Language::English || english.empty())
        return english.empty() ? "–" : english;
    if (state == "answered") {
        // A handshake verdict says more than the bare answer, so it is tested first; another
        // verdict, or none, falls through to "accepted". A login has no verdict, and its words
        // include the time when there is one.
        if (!isLogin && handshake && handshake->verdict == "healthy")
            return texts.tr("answered the handshake");
        if (!isLogin && handshake && handshake->verdict == "wrong_chronicle")
            return texts.tr("answered, for another chronicle");
        if (!isLogin)
            return texts.tr("accepted");
        return latency ? texts.tr("greeting read in {1}", {latencyText(latency, texts.language())})
                       : texts.tr("greeting read");
    }
    static constexpr std::pair<std::string_view, const char*> kStates[] = {
        {"refused", translatable("connection refused")},
        {"timed_out", translatable("timed out")},
        {"closed", translatable("closed before the greeting was whole")},
        {"reset", translatable("connection reset")},
        {"unreachable", translatable("host unreachable")},
        {"not_found", translatable("host not found")},
        {"not_done", translatable("not done: the service ran short of its own resources")},
    };
    for (const auto& [name, words] : kStates) {
        if (state == name)
            return texts.tr(words);
    }
    return texts.tr("failed");
}

// Where one location alone has checked a server, its name and its own state only repeat the
// page: the words by location are for several.
bool checkedFromSeveral(const ServerSummary& server)
{
    return server.locations.size() > 1;
}

} // namespace

void appendUnreachable(std::string& page, const ServerSummary& server, const Texts& texts)
{
    // Both must hold for the line to appear: some location fails to reach the server, and more
    // than one checks it.
    if (server.unreachableFrom.empty() || !checkedFromSeveral(server))
        return;
    std::string names;
    for (std::size_t i = 0; i < server.unreachableFrom.size(); ++i) {
        names += i == 0 ? "" : ", ";
        names += server.unreachableFrom[i];
    }
    page += "<span class=\"unreachable\">";
    appendEscapedHtml(page, texts.tr("unreachable from {1}", {names}));
    page += "</span>";
}

namespace {

// Each location by name: its state and latency, or since when it is silent.
void appendLocations(std::string& page, const ServerSummary& server, const Texts& texts)
{
    if (!checkedFromSeveral(server))
        return;
    page += "<dl class=\"facts locations\">";
    for (const LocationStatus& location : server.locations) {
        page += location.silent ? "<div class=\"silent\"><dt>" : "<div><dt>";
        appendEscapedHtml(page, location.check.location);
        page += "</dt><dd>";
        // For a silent location only the time of its check is given: its state and latency are
        // left out, since they would read as current.
        if (location.silent) {
            appendEscapedHtml(page, texts.tr("silent since {1}", {timeText(location.check.time, texts.language())}));
        } else {
            page += "<span class=\"";
            page += stateFacts(location.check.state).cssClass;
            page += "\">";
            page += texts.tr(stateFacts(location.check.state).words.data());
            page += "</span> ";
            appendEscapedHtml(page, latencyText(location.check.latencySeconds, texts.language()));
        }
        page += "</dd></div>";
    }
    page += "</dl>";
}

} // namespace

void appendFacts(std::string& page, const ServerSummary& server, const Texts& texts)
{
    // Only the value is escaped. The term goes in as markup, so it must come from the fixed texts
    // and not from data.
    const auto fact = [&](std::string_view term, const std::string& value) {
        page += "<div><dt>";
        page += term;
        page += "</dt><dd>";
        page += escapeHtml(value);
        page += "</dd></div>";
    };
    page += "<dl class=\"facts\">";
    const bool game = false;
    // probeText reads the latency for a login only and the handshake for a game only, so each of
    // the two calls passes nullopt for the one it doesn't need.
    fact(texts.tr("Login"),
         probeText(server.login, server.loginState, !game, server.latencySeconds, std::nullopt, texts));
    fact(texts.tr("Game"), probeText(server.game, server.gameState, game, std::nullopt, server.gameHandshake, texts));
    if (!server.warning.empty()) {
        page += "<div class=\"warning\"><dt>";
        page += texts.tr("Warning");
        page += "</dt><dd>";
        // The check's own words, which name settings; in another language, what they mean.
        if (texts.language() == Language::English)
            page += escapeHtml(server.warning);
        else
            page += texts.tr("the game server's answer is not for the chronicle that game_handshake sets");
        page += "</dd></div>";
    }
    fact(texts.tr("Latency"), latencyText(server.latencySeconds, texts.language()));
    fact(texts.tr("Greeting"), greetingText(server, texts));
    page += "</dl>";
    appendLocations(page, server, texts);
}

void appendUptime(std::string& page, const ServerSummary& server, const Texts& texts)
{
    // Returns before the ratios are read, so that a history that can't be had is not shown as
    // figures or dashes.
    if (server.historyUnavailable) {
        page += "<p class=\"uptime unavailable\">";
        page += texts.tr("Uptime: history unavailable");
        page += "</p>";
        return;
    }
    page += "<dl class=\"uptime\">";
    // One index reads both arrays, so server.uptime must keep the order of kUptimePeriods. The
    // stylesheet lays the result out in four columns; a fifth period would start a second row.
    for (std::size_t i = 0; i < kUptimePeriods.size(); ++i) {
        page += "<div><dt>";
        page += texts.tr(periodName(kUptimePeriods[i]).data());
        page += "</dt><dd>";
        page += percentText(server.uptime[i], false, texts.language());
        page += "</dd></div>";
    }
    page += "</dl>";
}

void appendDayBar(std::string& page, const ServerSummary& server, const Texts& texts)
{
    if (server.historyUnavailable) {
        page += "<p class=\"days unavailable\">";
        page += texts.tr("Days: history unavailable");
        page += "</p>";
        return;
    }
    const Language language = texts.language();
    const auto dayCount = static_cast<long long>(server.days.size());
    page += "<div class=\"days\" role=\"img\" aria-label=\"";
    appendEscapedHtml(page, texts.trn("Uptime by day, the last {1} day", "Uptime by day, the last {1} days", dayCount,
                                      {wholeNumberText(dayCount, language)}));
    page += "\">";
    // The common full day's tooltip, looked up once.
    const char* fullDay = texts.tr("{1}: {2} up");
    const std::string hundred = percentText(1.0, false, language);
    for (const DaySummary& day : server.days) {
        const std::string_view colour = dayClass(day);
        page += "<i";
        if (!colour.empty()) {
            page += " class=\"";
            page += colour;
            page += '"';
        }
        page += " title=\"";
        // This test must match the short return in dayTooltip: an empty colour means an uptime of
        // 1 or more, and without incidents or time down both write the same text. Here the
        // translation and the percentage are reused, which spares a lookup for each such day.
        if (colour.empty() && day.incidents <= 0 && day.downSeconds <= 0) {
            appendEscapedHtml(page, filledIn(fullDay, {dateText(day.day, language), hundred}));
        } else {
            appendEscapedHtml(page, dayTooltip(day, texts));
        }
        page += "\"></i>";
    }
    // The first day's date, and that of the 45th before today, which a phone's bar starts at.
    page += "</div><div class=\"days-scale\"><span class=\"whole\">";
    // Both dates are written, and the stylesheet shows one of them by the width of the screen.
    // Without days the spans stay empty but in place, so that "today" keeps to the right end.
    if (!server.days.empty())
        appendEscapedHtml(page, dateText(server.days.front().day, language));
    page += "</span><span class=\"half\">";
    // With 90 days the index is 90 - 45 = 45, the 46th entry, with 44 more after it: the 45 days
    // that a phone shows. With 45 or fewer it is the first day. The stylesheet's n+46 rule is the
    // other half of this number.
    if (!server.days.empty())
        appendEscapedHtml(page, dateText(server.days[server.days.size() > 45 ? server.days.size() - 45 : 0].day, language));
    page += "</span><span>";
    page += texts.tr("today");
    page += "</span></div>";
}

} // namespace quellary::status
