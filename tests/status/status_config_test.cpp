/*
 * Tests how a status service turns its TOML configuration into settings, server names into slugs
 * for addresses, and maintenance texts into windows of minutes. Many tests walk a table of cases
 * and print the case's text on failure, so a bad row can be told from the rest. Slug history goes
 * through slugsOverRuns, which feeds what settleSlugs changed in one run into the next.
 * Configuration texts go to parseStatusConfig and real files to readStatusConfig; the tests expect
 * a reading with either a config or an error that begins with the source's name and, where one
 * applies, the line and column.
 */
#include "app/status/maintenance_window.h"
#include "app/status/slug.h"
#include "app/status/status_config.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

namespace quellary::status {
namespace {

// slugOf looks at one name alone; clashes between names are left to uniqueSlugs and settleSlugs.
// Latin, Cyrillic and Greek letters end as plain a to z, while the Japanese and Hebrew ones here
// stay as they are. A name that leaves nothing, such as "!!!", becomes "server", so a slug is not
// empty.
TEST(Slug, NamesBecomeLowerCaseWordsJoinedByDashes)
{
    struct Case {
        std::string name;
        std::string slug;
    };
    // Runs of blanks and signs shrink to one dash, with none left at either end. Some literals are
    // split after a hex escape because an escape takes in all hex digits that follow: "\x88dd"
    // would be one oversized character, "\x88" "dd" is a byte and two letters. Keep the splits
    // when adding rows.
    const std::vector<Case> cases{
        {"Aden", "aden"},
        {"Elmore x50 (PvP)", "elmore-x50-pvp"},
        {"  --Giran__Castle--  ", "giran-castle"},
        {"L2 Classic: Talking Island!", "l2-classic-talking-island"},
        {"ÄÖ server", "ao-server"},       // letters with marks as plain letters
        {"Gödd", "godd"},
        {"Go\xcc\x88" "dd", "godd"},          // the mark apart from its letter
        {"Straße Łódź", "strasse-lodz"},
        {"Гиран", "giran"},
        {"Аден x50", "aden-x50"},
        {"Щука Ёж Ъ", "shchuka-yozh"},    // the hard sign alone leaves nothing
        {"Львів", "lviv"},
        {"Αθήνα", "athina"},
        {"東京", "東京"},                   // kept, to be percent-encoded in addresses
        {"Server 東京 #1", "server-東京-1"},
        {"שלום", "שלום"},
        {"Aden \xe2\x9a\x94\xef\xb8\x8f PvP", "aden-pvp"}, // an emoji and its variation selector
        {"A\xe2\x80\x94" "B\xc2\xa0" "C", "a-b-c"},  // a dash and a no-break space
        {"\xff\xfe" "Aden\xc3", "aden"},    // bytes that are no UTF-8
        {"\xef\xbc\xa1\xef\xbd\x84" "en", "aden"}, // full-width letters
        {"!!!", "server"},
        {"A1b2", "a1b2"},
    };
    // EXPECT, not ASSERT, so that one wrong row does not hide the results of the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(slugOf(c.name), c.slug) << c.name;
}

// The result keeps the order of the names. The first holder of a slug keeps it bare, so the
// numbers start at 2.
TEST(Slug, RepeatsGetNumbersThatNoOtherNameTakes)
{
    // The three names differ as texts but have the same slug: clashes are found after slugOf, not
    // before.
    EXPECT_EQ(uniqueSlugs({"Aden", "aden", "ADEN!"}), (std::vector<std::string>{"aden", "aden-2", "aden-3"}));
    // "aden-2" is a name of its own: the repeat skips to -3.
    EXPECT_EQ(uniqueSlugs({"Aden", "Aden 2", "Aden"}), (std::vector<std::string>{"aden", "aden-2", "aden-3"}));
    // Names that do not clash get no number.
    EXPECT_EQ(uniqueSlugs({"x", "y"}), (std::vector<std::string>{"x", "y"}));
}

// Name, group and host say which server is asking. The chosen slug is the one set by hand; left
// empty, the slug is derived from the name.
SlugWish wish(std::string name, std::string group, std::string host, std::string chosen = {})
{
    return {{std::move(name), std::move(group), std::move(host)}, std::move(chosen)};
}

// Runs the configurations one after another against one history, as restarts or reloads do.
std::vector<std::vector<std::string>> slugsOverRuns(const std::vector<std::vector<SlugWish>>& runs,
                                                    std::vector<SlugRecord> records = {})
{
    // One list per run, each in the order of that run's wishes. The records are taken by value, so
    // merging into them leaves the caller's history as it was.
    std::vector<std::vector<std::string>> slugs;
    for (const auto& wishes : runs) {
        // Sees the records as the earlier runs left them, which is the only thing carried from one
        // run to the next.
        SlugSettlement settled = settleSlugs(wishes, records);
        for (SlugRecord& changed : settled.changed) {
            // The slug is the key of the history: a changed record replaces the one with the same
            // slug, and a new slug is appended. Records that are not mentioned stay, so the slug
            // of a server that was removed is still known in later runs.
            const auto same = std::find_if(records.begin(), records.end(),
                                           [&](const SlugRecord& r) { return r.slug == changed.slug; });
            if (same != records.end())
                *same = changed;
            else
                records.push_back(changed);
        }
        // Stored after the merge, but the slugs were settled against the history from before it.
        slugs.push_back(settled.slugs);
    }
    return slugs;
}

TEST(Slug, AServerKeepsItsSlugWhateverTheOthersAreAndNoneTakesARemovedOnesSlug)
{
    using Slugs = std::vector<std::vector<std::string>>;
    // Each run is the whole list of servers at one start, in order, and slugs holds the expected
    // list for each run at the same positions.
    struct Case {
        const char* name;
        std::vector<std::vector<SlugWish>> runs;
        // The rows leave the second member of these records empty, so the owners must be worked
        // out from the first run's list. With aden, aden-2 and aden-3 on record, "Aden" has the
        // first, "Aden 2" has aden-2 by its own name, and "aden" is left with aden-3, which it
        // keeps when it is alone in the second run.
        std::vector<SlugRecord> before; // history from before owners were kept
        Slugs slugs;
    };
    // Both names give "main", but group and host differ, so these are two servers that compete for
    // one slug.
    const SlugWish eu = wish("Main", "EU", "10.0.0.1"), us = wish("Main", "US", "10.0.0.2");
    // With the first of two removed, us keeps main-2 although main looks free, and eu gets main
    // back on its return. A server whose host alone changed is still the same one, while one with
    // another group and host is new and gets main-2. A slug chosen by hand overrules both: it is
    // given even if the history ties it to another server.
    const std::vector<Case> cases{
        {"two names of other scripts", {{wish("Гиран", "", "a"), wish("Аден", "", "b")}, {wish("Аден", "", "b")}}, {},
         Slugs{{"giran", "aden"}, {"aden"}}},
        {"one name in two groups, the first removed", {{eu, us}, {us}, {us, eu}}, {},
         Slugs{{"main", "main-2"}, {"main-2"}, {"main-2", "main"}}},
        {"the order turned round", {{eu, us}, {us, eu}}, {}, Slugs{{"main", "main-2"}, {"main-2", "main"}}},
        {"a new server of a removed one's name", {{eu}, {us}}, {}, Slugs{{"main"}, {"main-2"}}},
        {"the host moved", {{eu}, {wish("Main", "EU", "10.0.0.9")}}, {}, Slugs{{"main"}, {"main"}}},
        {"a slug chosen takes its history over", {{eu}, {wish("Main", "US", "10.0.0.2", "main")}}, {},
         Slugs{{"main"}, {"main"}}},
        {"chosen slugs push the names' aside", {{wish("Aden", "", "a"), wish("Giran", "", "b", "aden")}}, {},
         Slugs{{"aden-2", "aden"}}},
        {"history from before owners: the slugs it always had",
         {{wish("Aden", "", "a"), wish("aden", "", "b"), wish("Aden 2", "", "c")}, {wish("aden", "", "b")}},
         {{"aden", {}}, {"aden-2", {}}, {"aden-3", {}}},
         Slugs{{"aden", "aden-3", "aden-2"}, {"aden-3"}}},
        {"history from before letters with marks were spelled: kept under the slug it had",
         {{wish("Gödd", "", "a"), wish("Straße", "", "b")}, {wish("Gödd", "", "a"), wish("Straße", "", "b")}},
         {{"g-dd", {}}},
         Slugs{{"g-dd", "strasse"}, {"g-dd", "strasse"}}},
        {"...each the one it had in this list, \"server\" too",
         {{wish("Gödd", "", "a"), wish("G dd", "", "b"), wish("Гиран", "", "c"), wish("Аден", "", "d")},
          {wish("Аден", "", "d"), wish("G dd", "", "b")}},
         {{"g-dd", {}}, {"server", {}}},
         Slugs{{"g-dd", "g-dd-2", "server", "aden"}, {"aden", "g-dd-2"}}},
    };
    // In the last row "Gödd" and "G dd" both lay claim to the old g-dd: the first in the list
    // keeps it and the other gets g-dd-2. The old "server" goes likewise to the first of the two
    // Cyrillic names, and the second gets its spelled slug, aden. The second run, shorter and in
    // another order, must not change this.
    for (const Case& c : cases)
        EXPECT_EQ(slugsOverRuns(c.runs, c.before), c.slugs) << c.name;
}

// All servers share name and group, so the host is the only thing that tells them apart.
TEST(Slug, ManyServersOfOneNameKeepTheirOwnSlugsWhenOneGoes)
{
    std::vector<SlugWish> wishes;
    // Dividing by 250 and taking the remainder gives each server a host of its own with parts
    // below 250: server 251 gets 1 and 1, and the last, 19999, gets 79 and 249.
    for (int i = 0; i < 20000; ++i)
        wishes.push_back(wish("Aden", "", "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250)));
    std::vector<SlugWish> fewer = wishes;
    // Removing the first moves each of the others up one place, so slugs given by position or
    // numbered afresh would all change.
    fewer.erase(fewer.begin());
    const auto slugs = slugsOverRuns({wishes, fewer});
    // Must hold before the loop, which reads slugs[0] at i + 1 and relies on the second list being
    // one shorter.
    ASSERT_EQ(slugs[1].size(), 19999u);
    // Place i of the second run was place i + 1 of the first: the server now at 0 was at 1 and
    // must still have the slug it got there.
    for (std::size_t i = 0; i < slugs[1].size(); ++i)
        ASSERT_EQ(slugs[1][i], slugs[0][i + 1]) << i;
}

// The way back from an address to a slug: each %XX is one byte, with hex digits in either case, so
// six escapes make the two characters of 東京 at three bytes each.
TEST(Slug, APathSegmentNamesTheSlugItEncodes)
{
    struct Case {
        std::string segment;
        std::string slug;
    };
    // One broken escape empties the whole result, the "a" before it included. An empty result
    // matches no server, since derived slugs are not empty and an empty chosen one is refused.
    const std::vector<Case> cases{
        {"aden-x50", "aden-x50"},
        {"%E6%9D%B1%e4%ba%ac", "東京"},
        {"server-%E6%9D%B1", "server-東"},
        {"a%2", ""},   // cut short
        {"a%zz", ""},  // not hexadecimal
        {"%", ""},
        {"%41", "A"},  // no server's slug, but what was asked
    };
    for (const Case& c : cases)
        EXPECT_EQ(slugInPath(c.segment), c.slug) << c.segment;
}

// The day may be short or written out, in either case, and may be followed by more than one blank,
// but hours need two digits.
TEST(MaintenanceWindow, ReadsDaysAndTimes)
{
    struct Case {
        std::string text;
        bool valid;
        // 0 is Sunday and 6 is Saturday; no value means the window is daily.
        std::optional<int> weekday;
        // Minutes since midnight: 07:30 is 7 * 60 + 30 = 450.
        int start;
        // Up to 1440, for 24:00. An end below the start means that the window runs past midnight,
        // as 1410 to 30 does for 23:30-00:30.
        int end;
    };
    // The same time twice is refused; a whole day is written 00:00-24:00. In the refused rows the
    // last three values are fillers that the loop does not compare.
    const std::vector<Case> cases{
        {"Mon 07:00-07:30", true, 1, 420, 450},
        {"daily 04:00-04:10", true, std::nullopt, 240, 250},
        {"sunday 23:30-00:30", true, 0, 1410, 30},
        {"SAT 00:00-24:00", true, 6, 0, 1440},
        {"Fri  12:00-13:00", true, 5, 720, 780},
        {"Mon 7:00-7:30", false, {}, 0, 0},
        {"Mon 07:00", false, {}, 0, 0},
        {"Funday 07:00-08:00", false, {}, 0, 0},
        {"Mon 07:60-08:00", false, {}, 0, 0},
        {"Mon 25:00-26:00", false, {}, 0, 0},
        {"Mon 07:00-07:00", false, {}, 0, 0},
        {"07:00-08:00", false, {}, 0, 0},
        {"", false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        // A new text for each row, so that a message left by an earlier row cannot pass for this
        // one's.
        std::string error;
        const auto window = parseMaintenanceWindow(c.text, error);
        ASSERT_EQ(window.has_value(), c.valid) << c.text;
        // A refused text must come with a message, but its wording is left open here.
        if (!window) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(window->weekday, c.weekday) << c.text;
        EXPECT_EQ(window->startMinute, c.start) << c.text;
        EXPECT_EQ(window->endMinute, c.end) << c.text;
    }
}

// The start minute is inside and the end minute is not, so 07:00-07:30 covers 420 to 449.
TEST(MaintenanceWindow, ContainsItsMinutesOnItsDaysOnly)
{
    struct Case {
        std::string text;
        int weekday;
        int minute;
        bool inside;
    };
    // A window past midnight belongs to the day it starts on: Sun 23:30-00:30 is minutes 1410 to
    // 1439 of day 0 and 0 to 29 of day 1. An end of 1440 is not below its start, so Saturday's
    // whole day does not spill over into Sunday.
    const std::vector<Case> cases{
        {"Mon 07:00-07:30", 1, 420, true},
        {"Mon 07:00-07:30", 1, 449, true},
        {"Mon 07:00-07:30", 1, 450, false}, // the end is not inside
        {"Mon 07:00-07:30", 1, 419, false},
        {"Mon 07:00-07:30", 2, 430, false},
        {"daily 04:00-04:10", 3, 245, true},
        {"daily 04:00-04:10", 0, 245, true},
        {"Sun 23:30-00:30", 0, 1420, true},
        {"Sun 23:30-00:30", 1, 10, true},   // past midnight: Monday morning
        {"Sun 23:30-00:30", 0, 10, false},  // Sunday morning is not
        {"Sun 23:30-00:30", 6, 1420, false},
        {"Sat 00:00-24:00", 6, 1439, true},
        {"Sat 00:00-24:00", 0, 0, false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto window = parseMaintenanceWindow(c.text, error);
        // Stops here if the text is refused, since the next line reads through the optional.
        ASSERT_TRUE(window) << c.text;
        EXPECT_EQ(window->contains(c.weekday, c.minute), c.inside) << c.text << " " << c.weekday << " " << c.minute;
    }
}

// One text with the settings together, to show that they do not get in each other's way; the
// defaults and the refusals have tests of their own.
TEST(StatusConfig, ReadsEverySetting)
{
    const std::string text = R"(interval = "30s"
slow = "1.5s"
timezone = "Europe/Berlin"
language = "pt-br"
trusted_proxies = ["127.0.0.1", "::1"]

[alerts]
urls = ["json://127.0.0.1:1/", "mailto://a@b"]
after = 3

[history]
raw = "3d"
hourly = "10d"
daily = "180d"

[[server]]
name = "Aden"
host = "aden.example"
group = "Europe"
maintenance = ["Mon 07:00-07:30", "daily 04:00-04:10"]

[[server]]
name = "aden"
host = "127.0.0.1"

[[server]]
name = "Гиран"
host = "127.0.0.2"
slug = "aden"
)";
    const ConfigReading reading = parseStatusConfig(text, "status.toml");
    // ASSERT because the config is read through the optional from here on; the message then tells
    // why the text was refused.
    ASSERT_TRUE(reading.config) << reading.error;
    const StatusConfig& config = *reading.config;
    EXPECT_EQ(config.interval, std::chrono::seconds(30));
    // Kept in milliseconds, so the fraction in "1.5s" is not lost.
    EXPECT_EQ(config.slow, std::chrono::milliseconds(1500));
    EXPECT_EQ(config.timeZone, "Europe/Berlin");
    // The text says "pt-br" while the error for unknown languages lists "pt-BR": upper and lower
    // case do not matter.
    EXPECT_EQ(config.language, Language::PortugueseBrazil);
    EXPECT_EQ(config.trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_EQ(config.alerts.urls, (std::vector<std::string>{"json://127.0.0.1:1/", "mailto://a@b"}));
    EXPECT_EQ(config.alerts.after, 3);
    // Days are turned into hours: 3d is 3 * 24 = 72.
    EXPECT_EQ(config.retention.raw, std::chrono::hours(72));
    EXPECT_EQ(config.retention.hourly, std::chrono::hours(240));
    EXPECT_EQ(config.retention.daily, std::chrono::hours(180 * 24));
    ASSERT_EQ(config.servers.size(), 3u);
    EXPECT_EQ(config.servers[0].name, "Aden");
    EXPECT_EQ(config.servers[0].host, "aden.example");
    EXPECT_EQ(config.servers[0].group, "Europe");
    ASSERT_EQ(config.servers[0].maintenance.size(), 2u);
    EXPECT_EQ(config.servers[0].maintenance[0].weekday, 1);
    // The daily window has no weekday; the one before it has 1, Monday.
    EXPECT_FALSE(config.servers[0].maintenance[1].weekday);
    // The third server chose "aden", so the two names that give the same slug share out the
    // numbers in the order of the file: "Aden" gets aden-2 and "aden" gets aden-3.
    EXPECT_EQ(config.servers[1].slug, "aden-3");
    // A group that is not given is an empty text, not an error.
    EXPECT_EQ(config.servers[1].group, "");
    EXPECT_EQ(config.servers[2].slug, "aden"); // chosen: the names' slugs make way
    EXPECT_EQ(config.servers[2].chosenSlug, "aden");
    EXPECT_EQ(config.servers[0].slug, "aden-2");
}

// Goes through the places where TOML allows such characters: comments, basic and literal texts,
// multi-line texts and quoted keys, with a byte order mark ahead of it all.
TEST(StatusConfig, CharactersBeyondAsciiReadInTextsAndComments)
{
    // The group's text ends in five quotes: the first two belong to it and the last three close
    // it. The escaped quote in the name must not end that text either, or the ä after it would
    // seem to stand outside.
    const std::string text = "\xEF\xBB\xBF# Серверы: Гиран и Аден\n"
                             "[[server]] # Гиран\n"
                             "name = \"Гиран \\\" ä\"\n"
                             "host = 'гиран.example'\n"
                             "group = \"\"\"Европа \"\"\n\"ä\"\"\"\"\"\n"
                             "\"ключ\" = 1\n";
    const ConfigReading reading = parseStatusConfig(text, "f.toml");
    // The quoted key is read as one (and refused as unknown): the texts before it were all read.
    EXPECT_EQ(reading.error, "f.toml:7:1: unknown key \"ключ\" in [[server]]");
    // Cuts the text off before the unknown key, so that what is left is valid and its values can
    // be compared.
    const std::string valid = text.substr(0, text.rfind("\"ключ\""));
    const ConfigReading read = parseStatusConfig(valid, "f.toml");
    ASSERT_TRUE(read.config) << read.error;
    EXPECT_EQ(read.config->servers[0].name, "Гиран \" ä");
    EXPECT_EQ(read.config->servers[0].group, "Европа \"\"\n\"ä\"\"");
    // Cyrillic is spelled in Latin letters, the quote with the blanks around it becomes one dash,
    // and ä becomes a.
    EXPECT_EQ(read.config->servers[0].slug, "giran-a");
}

// A bare number counts seconds and may have a fraction, so slow = 0.25 is 250 ms; a text carries
// its own unit, so "2m" is 120 s.
TEST(StatusConfig, DefaultsAndIntervalForms)
{
    struct Case {
        std::string text;
        std::chrono::seconds interval;
        std::chrono::milliseconds slow;
    };
    const std::vector<Case> cases{
        {"", std::chrono::seconds(60), std::chrono::milliseconds(1000)},
        {"interval = 5", std::chrono::seconds(5), std::chrono::milliseconds(1000)},
        {"interval = \"2m\"\nslow = 0.25", std::chrono::seconds(120), std::chrono::milliseconds(250)},
        {"interval = 7.0\nslow = \"800ms\"", std::chrono::seconds(7), std::chrono::milliseconds(800)},
    };
    for (const Case& c : cases) {
        // The row's text goes ahead of [[server]], as its keys would otherwise belong to the
        // server. The server is needed because a configuration without one is refused.
        const ConfigReading reading = parseStatusConfig(c.text + "\n[[server]]\nname = \"A\"\nhost = \"a\"\n", "f");
        ASSERT_TRUE(reading.config) << c.text << ": " << reading.error;
        EXPECT_EQ(reading.config->interval, c.interval) << c.text;
        EXPECT_EQ(reading.config->slow, c.slow) << c.text;
        // No row sets these last three, so each reading must show their defaults.
        EXPECT_EQ(reading.config->alerts.after, 2) << c.text;
        EXPECT_TRUE(reading.config->timeZone.empty()) << c.text;
        EXPECT_TRUE(reading.config->trustedProxies.empty()) << c.text;
    }
}

TEST(StatusConfig, LocationIsTheFilesOrTheHostNameAndQuorumIsAMajorityUnlessGiven)
{
    // Begins with a line break so that it can follow a setting directly.
    const std::string servers = "\n[[server]]\nname = \"A\"\nhost = \"a\"\n";
    const ConfigReading plain = parseStatusConfig(servers, "f");
    ASSERT_TRUE(plain.config) << plain.error;
    // The default depends on the machine, so it is compared with the function's own result and
    // otherwise only has to be non-empty.
    EXPECT_EQ(plain.config->location, defaultLocation());
    EXPECT_FALSE(plain.config->location.empty());
    // A quorum that is not given stays without a value, which keeps it apart from a number that
    // was.
    EXPECT_FALSE(plain.config->quorum);

    const ConfigReading given = parseStatusConfig("location = \"São Paulo 2\"\nquorum = 2" + servers, "f");
    ASSERT_TRUE(given.config) << given.error;
    EXPECT_EQ(given.config->location, "São Paulo 2");
    EXPECT_EQ(given.config->quorum, 2);

    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases{
        {"location = \"\"", "f:1:12: location \"\" is empty"},
        {"location = \"" + std::string(65, 'a') + "\"", "f:1:12: location \"" + std::string(65, 'a') +
                                                         "\" is longer than 64 bytes"},
        {"location = \"a\\tb\"", "f:1:12: location \"a\\u0009b\" contains a control character"},
        {"location = \"a\\u0000b\"", "f:1:12: location contains a NUL character"},
        {"location = \" frankfurt\"", "f:1:12: location \" frankfurt\" starts or ends with a blank"},
        {"location = 3", "f:1:12: location must be a text"},
        {"quorum = 0", "f:1:10: quorum must be from 1 to 1000 locations"},
        {"quorum = \"2\"", "f:1:10: quorum must be a whole number of locations"},
        {"quorum = 1.5", "f:1:10: quorum must be a whole number of locations"},
    };
    for (const Case& c : cases) {
        const ConfigReading reading = parseStatusConfig(c.text + servers, "f");
        EXPECT_FALSE(reading.config) << c.text;
        EXPECT_EQ(reading.error, c.error) << c.text;
    }
    // The longest location allowed: 64 bytes pass, and the table above has 65 refused.
    EXPECT_EQ(locationProblem(std::string(64, 'x')), "");
}

// A missing key gives an empty text, while an empty text given on purpose is refused. value()
// throws if the reading has no config, which fails the test.
TEST(StatusConfig, DatabaseIsAFileOrAnAddressOrComesFromTheEnvironment)
{
    const std::string servers = "\n[[server]]\nname = \"A\"\nhost = \"a\"\n";
    EXPECT_EQ(parseStatusConfig(servers, "f").config.value().database, "");
    EXPECT_EQ(parseStatusConfig("database = \"/srv/h.sqlite\"" + servers, "f").config.value().database, "/srv/h.sqlite");
    ::setenv("QUELLARY_TEST_DATABASE", "postgresql://q:secret@db/q", 1);
    // The variable is looked up while the text is parsed, so it must be set before this call.
    EXPECT_EQ(parseStatusConfig("database = \"env:QUELLARY_TEST_DATABASE\"" + servers, "f").config.value().database,
              "postgresql://q:secret@db/q");
    ::unsetenv("QUELLARY_TEST_DATABASE");
    struct Case {
        std::string text;
        std::string error;
    };
    // The first row relies on the variable having been unset above. The message names the
    // variable, so a wrong or missing name can be seen.
    const std::vector<Case> cases{
        {"database = \"env:QUELLARY_TEST_DATABASE\"",
         "f:1:12: database is to come from the environment variable \"QUELLARY_TEST_DATABASE\", which is not set"},
        {"database = \"env:\"", "f:1:12: database is to come from the environment variable \"\", which is not set"},
        {"database = \"\"", "f:1:12: database must name a file or a PostgreSQL database"},
        {"database = 1", "f:1:12: database must be a text"},
    };
    for (const Case& c : cases) {
        const ConfigReading reading = parseStatusConfig(c.text + servers, "f");
        EXPECT_FALSE(reading.config) << c.text;
        EXPECT_EQ(reading.error, c.error) << c.text;
    }
}

// A wrong value is reported at the value, an unknown key at the key, a missing key at the header
// of its [[server]], and a wrong entry of a list at that entry. What concerns the whole file, such
// as having no server, has no line.
TEST(StatusConfig, ErrorsNameTheLineAndColumn)
{
    struct Case {
        std::string text;
        std::string error; // the start of the error, place included
    };
    // Columns count characters, not bytes: in x = "a\"ä" ä the text runs from column 5 to 10, so
    // the last ä is at 12 although the one before it takes two bytes. A slug chosen twice is
    // reported at the second place, with the line of the first in the message.
    const std::vector<Case> cases{
        {"interval = 4", "f.toml:1:12: interval must be at least 5 s"},
        {"interval = \"soon\"", "f.toml:1:12: interval \"soon\" is not a length"},
        {"\n\ninterval = \"60\"", "f.toml:3:12: interval \"60\" is not a length"},
        {"slow = \"0s\"", "f.toml:1:8: slow must be more than 0"},
        {"intervall = 60", "f.toml:1:1: unknown key \"intervall\""},
        {"timezone = \"Mars/Olympus\"", "f.toml:1:12: unknown time zone \"Mars/Olympus\""},
        {"timezone = \"../etc/passwd\"", "f.toml:1:12: unknown time zone"},
        {"[[server]]\nname = \"A\"", "f.toml:1:1: a [[server]] has no host"},
        {"[[server]]\nhost = \"a\"", "f.toml:1:1: a [[server]] has no name"},
        {"[[server]]\nname = \"A\"\nhost = 5", "f.toml:3:8: host must be a text"},
        {"[[server]]\nname = \"A\"\nhost = \"\"", "f.toml:3:8: host is empty"},
        {"[[server]]\nname = \"A\"\nhost = \"a\"\nport = 1", "f.toml:4:1: unknown key \"port\" in [[server]]"},
        {"[[server]]\nname = \"A\"\nhost = \"a\"\nmaintenance = [\"Mon 7-8\"]",
         "f.toml:4:16: a maintenance window reads"},
        {"[[server]]\nname = \"A\"\nhost = \"a\"\nmaintenance = \"Mon 07:00-08:00\"",
         "f.toml:4:15: maintenance must be a list"},
        {"[alerts]\nafter = 0", "f.toml:2:9: after must be a whole number from 1 to 1000"},
        {"[alerts]\nurls = \"json://x\"", "f.toml:2:8: urls must be a list"},
        {"[history]\nraw = \"1h\"", "f.toml:2:7: raw must be at least 24 h"},
        {"trusted_proxies = \"127.0.0.1\"", "f.toml:1:19: trusted_proxies must be a list of addresses"},
        {"trusted_proxies = [\"proxy.example\"]",
         "f.toml:1:20: trusted proxy \"proxy.example\" is not an IPv4 or IPv6 address"},
        {"trusted_proxies = [\"127.0.0.1/8\"]", "f.toml:1:20: trusted proxy \"127.0.0.1/8\" is not"},
        {"trusted_proxies = [\"::1\", 1]", "f.toml:1:27: a trusted proxy must be a text"},
        {"trusted_proxies = [\"127.0.0.1\\u0000\"]", "f.toml:1:20: a trusted proxy contains a NUL"},
        {"timezone = \"zone.tab\"", "f.toml:1:12: unknown time zone \"zone.tab\""}, // a table, not a zone
        {"language = \"de\"", "f.toml:1:12: language must be one of \"en\", \"ru\", \"pt-BR\", \"es\", not \"de\""},
        {"language = \"pt\"", "f.toml:1:12: language must be one of"},
        {"language = 7", "f.toml:1:12: language must be a text"},
        {"timezone = \"tzdata.zi\"", "f.toml:1:12: unknown time zone"},
        {"timezone = \"Europe/Berlin\\u0000x\"", "f.toml:1:12: timezone contains a NUL character"},
        {"timezone = \"Europe//Berlin\"", "f.toml:1:12: unknown time zone"},
        {"[[server]]\nname = \"A\"\nhost = \"127.0.0.1\\u0000.example\"", "f.toml:3:8: host contains a NUL character"},
        {"[[server]]\nname = \"A\\u0000B\"\nhost = \"a\"", "f.toml:2:8: name contains a NUL character"},
        {"[[server]]\nname = \"A\"\nhost = \"a\"\ngroup = \"\\u0000\"", "f.toml:4:9: group contains a NUL"},
        {"[[server]]\nname = \"A\"\nhost = \"a\"\nmaintenance = [\"Mon 07:00-08:00\\u0000\"]",
         "f.toml:4:16: a maintenance window contains a NUL"},
        {"[alerts]\nurls = [\"json://x\\u0000y\"]", "f.toml:2:9: an alert URL contains a NUL"},
        {"\"a\\u0000b\" = 1", "f.toml:1:1: unknown key \"a\\u0000b\""}, // quoted so that the message stays whole
        {"interval = 60", "f.toml: no server to check: add a [[server]]"},
        {"[[{erver]]\nname = \"A\"\nhost = \"a\"", "f.toml:1:3: "}, // a table name that is no key
        // Beyond ASCII outside texts and comments: never handed on (toml++ may take it as unreachable).
        {"[[server]]\nан = 1", "f.toml:2:1: a character beyond ASCII outside a text"},
        {"[[server]]\nname = Гиран", "f.toml:2:8: a character beyond ASCII outside a text"},
        {"name = \"\"\"x\"\"\"\"\" ä = 1", "f.toml:1:18: a character beyond ASCII"}, // after a text ending in quotes
        {"x = 'a' ‿", "f.toml:1:9: a character beyond ASCII"},
        {"x = 2\"Αθήνα\"", "f.toml:1:7: a character beyond ASCII"},  // no text begins inside a value
        {"x = 1.\"Αθήνα\"", "f.toml:1:8: a character beyond ASCII"},
        {"x = [1, \"ä\"]\ny = \"ä\"\nz = ä", "f.toml:3:5: a character beyond ASCII"},
        {"x = [4[[\"\"\"Гиран", "f.toml:1:12: a character beyond ASCII"}, // a number read on through brackets
        {"x = 4=\"Гиран\"", "f.toml:1:8: a character beyond ASCII"},
        {"[[server]]\nname = \"\"\"Гиран \\\n   Аден\"\"\"", "f.toml:3:4: a character beyond ASCII first after a line-ending backslash"},
        {"[[server]]\nname = \"\"\"Гиран \\Аден\"\"\"", "f.toml:2:18: a character beyond ASCII right after a backslash"},
        {"x = \"a\\\"ä\" ä", "f.toml:1:12: a character beyond ASCII"}, // an escaped quote stays inside; columns count characters
        {"[ {x]\nname = \"A\"", "f.toml:1:3: "},
        {std::string("[[server]]\nname = \"A\"\nhost = \"a") + '\0' + "b\"", "f.toml:3:10: a NUL byte: a configuration file is text"},
        {std::string("[[") + '\0' + "server]]", "f.toml:1:3: a NUL byte"},
        {"[[server]]\nname = \"A\"\nhost = \"a\"\nslug = \"Aden\"", "f.toml:4:8: slug \"Aden\" must be 1 to 100 of a-z"},
        {"[[server]]\nname = \"A\"\nhost = \"a\"\nslug = \"-a\"", "f.toml:4:8: slug \"-a\" must be"},
        {"[[server]]\nname = \"A\"\nhost = \"a\"\nslug = \"a--b\"", "f.toml:4:8: slug \"a--b\" must be"},
        {"[[server]]\nname = \"A\"\nhost = \"a\"\nslug = \"\"", "f.toml:4:8: slug \"\" must be"},
        {"[[server]]\nname = \"A\"\nhost = \"a\"\nslug = \"a/b\"", "f.toml:4:8: slug \"a/b\" must be"},
        {"[[server]]\nname = \"A\"\nhost = \"a\"\nslug = \"x\"\n[[server]]\nname = \"B\"\nhost = \"b\"\nslug = \"x\"",
         "f.toml:8:8: slug \"x\" is chosen at line 4 already"},
        {"", "f.toml: no server to check"},
        {"interval = 60\ninterval = 70", "f.toml:2:12: "},           // toml++'s own words follow
        {"[[server]]\nname = \"A\nhost = \"a\"", "f.toml:2:"},       // an unterminated text
    };
    for (const Case& c : cases) {
        const ConfigReading reading = parseStatusConfig(c.text, "f.toml");
        EXPECT_FALSE(reading.config) << c.text;
        // Only as much of the error is compared as the row gives, so a row may stop before wording
        // that comes from toml++. An error shorter than the row's text still fails.
        EXPECT_EQ(reading.error.substr(0, c.error.size()), c.error) << c.text << "\n  got: " << reading.error;
    }
}

// The line at the top is a default: a server without a line takes it over, and a server's own line
// replaces it whole.
TEST(StatusConfig, GameHandshakeAtTheTopIsEachServersUnlessItGivesItsOwn)
{
    struct Expected {
        std::string chronicle; // empty: no handshake
        std::int32_t protocol = 0;
        // Rows for the later chronicles must name Later themselves.
        OpcodeGeneration generation = OpcodeGeneration::Early;
    };
    struct Case {
        std::string top;    // the line at the top, if any
        std::string server; // the second server's own line, if any
        Expected first;     // the first server gives none of its own
        Expected second;
    };
    // A chronicle's name alone brings its usual protocol, 746 for interlude; a number after the
    // colon replaces the protocol and leaves the generation as it was. "none", in either case,
    // switches off what the top line gave.
    const std::vector<Case> cases{
        {"", "", {}, {}},
        {"game_handshake = \"interlude\"", "", {"interlude", 746}, {"interlude", 746}},
        {"game_handshake = \"Interlude:744\"", "", {"interlude", 744}, {"interlude", 744}},
        {"game_handshake = \"interlude\"", "game_handshake = \"high-five\"", {"interlude", 746},
         {"high-five", 273, OpcodeGeneration::Later}},
        {"game_handshake = \"interlude\"", "game_handshake = \"none\"", {"interlude", 746}, {}},
        {"game_handshake = \"interlude\"", "game_handshake = \"NONE\"", {"interlude", 746}, {}},
        {"", "game_handshake = \"c4:656\"", {}, {"c4", 656}},
        {"game_handshake = \"none\"", "game_handshake = \"ertheia\"", {}, {"ertheia", 610, OpcodeGeneration::Later}},
    };
    for (const Case& c : cases) {
        // The server's own line comes last, so it belongs to the second [[server]], the table
        // opened most recently.
        const std::string text = c.top + "\n[[server]]\nname = \"A\"\nhost = \"a\"\n[[server]]\nname = \"B\"\nhost = \"b\"\n" +
            c.server + "\n";
        const ConfigReading reading = parseStatusConfig(text, "f.toml");
        ASSERT_TRUE(reading.config) << text << ": " << reading.error;
        const auto& servers = reading.config->servers;
        ASSERT_EQ(servers.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const Expected& expected = i == 0 ? c.first : c.second;
            const std::optional<GameHandshake>& got = servers[i].gameHandshake;
            // An empty chronicle stands for no handshake, so there is nothing further to compare.
            if (expected.chronicle.empty()) {
                EXPECT_FALSE(got) << text << " server " << i;
                continue;
            }
            ASSERT_TRUE(got) << text << " server " << i;
            EXPECT_EQ(got->chronicle, expected.chronicle) << text << " server " << i;
            EXPECT_EQ(got->generation, expected.generation) << text << " server " << i;
            EXPECT_EQ(got->protocol, expected.protocol) << text << " server " << i;
        }
    }
}

TEST(StatusConfig, AGameHandshakeThatNamesNoChronicleIsRefusedAtItsPlace)
{
    struct Case {
        std::string text;
        std::string error; // the start of the error, place included
    };
    const std::string server = "\n[[server]]\nname = \"A\"\nhost = \"a\"\n";
    const std::vector<Case> cases{
        {"game_handshake = \"gracia\"" + server, "f.toml:1:18: game_handshake \"gracia\" is not CHRONICLE"},
        {"game_handshake = \"interlude:\"" + server, "f.toml:1:18: game_handshake \"interlude:\" is not"},
        {"game_handshake = \"interlude:-1\"" + server, "f.toml:1:18: game_handshake \"interlude:-1\" is not"},
        {"game_handshake = \"interlude:2147483648\"" + server, "f.toml:1:18: game_handshake \"interlude:2147483648\""},
        {"game_handshake = \"\"" + server, "f.toml:1:18: game_handshake \"\" is not"},
        {"game_handshake = true" + server, "f.toml:1:18: game_handshake must be a text"},
        {"game_handshake = \"inter\\u0000lude\"" + server, "f.toml:1:18: game_handshake contains a NUL"},
        {server + "game_handshake = \"off\"", "f.toml:5:18: game_handshake \"off\" is not"},
        {server + "game_handshake = 746", "f.toml:5:18: game_handshake must be a text"},
    };
    for (const Case& c : cases) {
        const ConfigReading reading = parseStatusConfig(c.text, "f.toml");
        EXPECT_FALSE(reading.config) << c.text;
        EXPECT_EQ(reading.error.substr(0, c.error.size()), c.error) << c.text << "\n  got: " << reading.error;
    }
    // The error lists the chronicles it could have named.
    const ConfigReading reading = parseStatusConfig("game_handshake = \"gracia\"" + server, "f.toml");
    // The list shows each name's usual protocol beside it, so the message alone is enough to mend
    // the setting.
    EXPECT_NE(reading.error.find("interlude (746)"), std::string::npos) << reading.error;
    EXPECT_NE(reading.error.find("\"none\""), std::string::npos) << reading.error;
}

// host and login fill the same field; login can also carry a port.
TEST(StatusConfig, LoginAndGameSayWhereTheServersAreAndHostStaysTheShortForm)
{
    struct Case {
        std::string keys; // of the one [[server]], after its name
        std::string host;
        // Login port, game host and game port, in that order. An empty game host means the same
        // host as the login.
        ServerPlaces places;
    };
    // The ports are 2106 and 7777 where none is given. A game host equal to the login's is stored
    // as empty, as in the row that differs in the game port alone. The last row shows that the
    // keys may come in either order, and that 1 and 65535 are still ports.
    const std::vector<Case> cases{
        {"host = \"l2.example\"", "l2.example", {}},
        {"login = \"l2.example\"", "l2.example", {}},
        {"login = \"l2.example:2107\"", "l2.example", {2107, "", 7777}},
        {"login = \"10.0.0.5:2107\"\ngame = \"10.0.0.6:7778\"", "10.0.0.5", {2107, "10.0.0.6", 7778}},
        {"host = \"10.0.0.5\"\ngame = \"10.0.0.6\"", "10.0.0.5", {2106, "10.0.0.6", 7777}},
        {"host = \"10.0.0.5\"\ngame = \"10.0.0.5:7778\"", "10.0.0.5", {2106, "", 7778}},
        {"game = \"g.example:65535\"\nlogin = \"l.example:1\"", "l.example", {1, "g.example", 65535}},
    };
    for (const Case& c : cases) {
        const ConfigReading reading = parseStatusConfig("[[server]]\nname = \"A\"\n" + c.keys + "\n", "f.toml");
        ASSERT_TRUE(reading.config) << c.keys << ": " << reading.error;
        const WatchedServer& server = reading.config->servers.at(0);
        EXPECT_EQ(server.host, c.host) << c.keys;
        EXPECT_EQ(server.places, c.places) << c.keys;
    }
}

TEST(StatusConfig, ALoginOrGameThatIsNoHostAndPortIsRefusedAtItsPlace)
{
    struct Case {
        std::string keys; // of the one [[server]], from its third line
        std::string error; // the start of the error, place included
    };
    // The ports 0 and 65536 lie just outside the range. Giving both host and login is reported at
    // the one that comes second, and game alone is not enough, because a server must have a login
    // host.
    const std::vector<Case> cases{
        {"login = \"a:0\"", "f.toml:3:9: login \"a:0\" is not HOST or HOST:PORT: the port"},
        {"login = \"a:65536\"", "f.toml:3:9: login \"a:65536\" is not HOST or HOST:PORT"},
        {"login = \"\"", "f.toml:3:9: login \"\" is not HOST or HOST:PORT"},
        {"login = \":2106\"", "f.toml:3:9: login \":2106\" is not HOST or HOST:PORT"},
        {"login = 2106", "f.toml:3:9: login must be a text"},
        {"login = \"a b\"", "f.toml:3:9: login \"a b\" is not HOST or HOST:PORT: the host holds a space"},
        {"login = \"a\\tb\"", "f.toml:3:9: login \"a\\u0009b\" is not"},
        {"host = \"a\"\ngame = \"b:x\"", "f.toml:4:8: game \"b:x\" is not HOST or HOST:PORT"},
        {"host = \"a\"\ngame = \"b:7777:1\"", "f.toml:4:8: game \"b:7777:1\" is not"},
        {"host = \"a\"\ngame = [\"b\"]", "f.toml:4:8: game must be a text"},
        {"host = \"a\"\nlogin = \"a:2107\"", "f.toml:4:9: give host or login, not both"},
        {"game = \"b\"", "f.toml:1:1: a [[server]] has no host (or login = \"HOST[:PORT]\")"},
    };
    for (const Case& c : cases) {
        const std::string text = "[[server]]\nname = \"A\"\n" + c.keys + "\n";
        const ConfigReading reading = parseStatusConfig(text, "f.toml");
        EXPECT_FALSE(reading.config) << text;
        EXPECT_EQ(reading.error.substr(0, c.error.size()), c.error) << text << "\n  got: " << reading.error;
    }
}

// What the path leads to decides, before its content: a symbolic link to a regular file is
// followed, while devices, folders and FIFOs are refused by their kind.
TEST(StatusConfig, OnlyARegularFileOfBoundedSizeIsRead)
{
    testkit::ScratchFolder scratch;
    const std::string server = "[[server]]\nname = \"A\"\nhost = \"a\"\n";
    const auto fifo = scratch.path() / "fifo";
    // A plain open of a FIFO for reading waits until a writer comes, so a reader that opens it
    // without care would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = scratch.path() / "huge.toml";
    // A valid server followed by one long comment: the size alone can be the reason for refusing
    // it. The comment's filler has the full limit's length, so the rest of the text takes the file
    // over it.
    testkit::writeBytes(huge, server + "# " + std::string(kMostConfigBytes, 'x') + "\n");
    const auto good = scratch.path() / "good.toml";
    testkit::writeBytes(good, server);
    const auto empty = scratch.path() / "empty.toml";
    // An empty file is read without trouble and refused afterwards for having no server, with the
    // same message as an empty text.
    testkit::writeBytes(empty, "");
    const auto linked = scratch.path() / "linked.toml";
    std::filesystem::create_symlink(good, linked);
    struct Case {
        std::string path;
        std::string error; // empty: read
    };
    const std::vector<Case> cases{
        {good.string(), ""},
        {linked.string(), ""},
        {"/nonexistent/quellary-status.toml", "/nonexistent/quellary-status.toml: cannot read the file: No such file"},
        {scratch.path().string(), scratch.path().string() + ": is a folder, not a configuration file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {"/dev/null", "/dev/null: not a regular file"},
        {fifo.string(), fifo.string() + ": not a regular file"},
        {huge.string(), huge.string() + ": larger than 16 MiB"},
        {empty.string(), empty.string() + ": no server to check"},
    };
    for (const Case& c : cases) {
        // A reader stuck on the FIFO is let go after a while by a writer that opens and closes it.
        std::atomic<bool> done{false};
        // Waits at most 300 * 10 ms = 3 s, longer than the 2 s at which a reading counts as stuck.
        // A reader that hangs is thus let go only after it is sure to be reported, and the test
        // fails instead of standing still.
        std::thread release([&] {
            for (int i = 0; i < 300 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The reading came back by itself, so there is nobody to release.
            if (done)
                return;
            // Without O_NONBLOCK this open would itself wait for a reader. With it, the open fails
            // at once when no reader is there, hence the check before close.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        });
        const auto started = std::chrono::steady_clock::now();
        const ConfigReading reading = readStatusConfig(c.path);
        // Measured before the join, so the time the helper thread takes to finish is not counted
        // as the reader's.
        const bool waited = std::chrono::steady_clock::now() - started > std::chrono::seconds(2);
        // Set before the join, or each case would take the helper's full three seconds.
        done = true;
        // Joined before the checks: leaving the loop with a thread that can still be joined would
        // end the whole program.
        release.join();
        EXPECT_FALSE(waited) << c.path << " was waited on";
        EXPECT_EQ(reading.config.has_value(), c.error.empty()) << c.path << ": " << reading.error;
        // For a row without an error this compares two empty texts, so the check above is the one
        // that counts there.
        EXPECT_EQ(reading.error.substr(0, c.error.size()), c.error) << c.path << "\n  got: " << reading.error;
    }
}

// Numbers one name 20000 times. Trying the numbers from 2 upwards anew for each repeat would take
// some 200 million tries in all.
TEST(Slug, ManyRepeatsOfOneNameEachGetTheirOwnNumber)
{
    const std::vector<std::string> names(20000, "Aden");
    const std::vector<std::string> slugs = uniqueSlugs(names);
    ASSERT_EQ(slugs.size(), names.size());
    EXPECT_EQ(slugs[0], "aden");
    // The slug at index i has the number i + 1: index 1 is aden-2 and the last, 19999, is
    // aden-20000. ASSERT stops at the first mismatch instead of printing thousands.
    for (std::size_t i = 1; i < slugs.size(); ++i)
        ASSERT_EQ(slugs[i], "aden-" + std::to_string(i + 1));
}

TEST(StatusConfig, TheShippedExampleReadsAsIsAndWithItsExamplesTakenIn)
{
    // Read as it is shipped, so this test must be kept in step with the example file: the values
    // below are the ones written there.
    const std::string shipped = testkit::readBytes(QUELLARY_STATUS_EXAMPLE_CONFIG);
    const ConfigReading asIs = parseStatusConfig(shipped, "example");
    // As shipped it names no server, and a service without servers is refused.
    EXPECT_FALSE(asIs.config);
    // Compared whole, since this is the message that somebody sees who starts with the example
    // unchanged.
    EXPECT_EQ(asIs.error, "example: no server to check: add a [[server]] with a name and a host");

    // Every example line made live: "# [table]", "# [[server]]" or "# key = value".
    const std::regex example(R"(^# (\[\[?[a-z]+\]\]?$|[a-z_]+ = ))");
    std::istringstream lines(shipped);
    std::string taken;
    // Takes the two characters "# " off the lines that match and keeps the rest, so the
    // explanations stay comments. An explanation that starts with a lower-case word and " = "
    // would be made live too and could spoil the text.
    for (std::string line; std::getline(lines, line);)
        taken += (std::regex_search(line, example) ? line.substr(2) : line) + "\n";
    // The logo it names, made here.
    const testkit::ScratchFolder scratch;
    // Eight bytes, the signature that begins each PNG file; this is enough for the logo to be
    // taken as image/png.
    testkit::writeBytes(scratch.path() / "logo.png", std::string("\x89PNG\r\n\x1a\n", 8));
    const std::string logoExample = "\"/etc/quellary-status-logo.png\"";
    // Must hold before the replace, which would throw if the example's logo path were not found.
    ASSERT_NE(taken.find(logoExample), std::string::npos);
    // The quotes are part of what is replaced, so they are put back around the new path.
    taken.replace(taken.find(logoExample), logoExample.size(), "\"" + (scratch.path() / "logo.png").string() + "\"");
    const ConfigReading live = parseStatusConfig(taken, "example");
    // Prints the whole changed text as well, because the line in the error refers to it and not to
    // the shipped file.
    ASSERT_TRUE(live.config) << live.error << "\n" << taken;
    EXPECT_EQ(live.config->title, "Aden x50 status");
    EXPECT_EQ(live.config->database, "postgresql:///quellary?host=/run/postgresql");
    EXPECT_EQ(live.config->site, "https://aden.example.org/");
    ASSERT_TRUE(live.config->logo);
    EXPECT_EQ(live.config->logo->type, "image/png");
    ASSERT_EQ(live.config->notices.size(), 1u);
    // A notice holds its servers as positions in the list of servers: 0 is the first [[server]].
    EXPECT_EQ(live.config->notices[0].servers, (std::vector<std::size_t>{0}));
    ASSERT_EQ(live.config->servers.size(), 3u);
    EXPECT_EQ(live.config->servers[0].slug, "aden-x50");
    EXPECT_EQ(live.config->servers[2].host, "login.dion.example.org");
    // This server gives both ports and a game host of its own, so none of the defaults are left.
    EXPECT_EQ(live.config->servers[2].places, (ServerPlaces{2107, "game.dion.example.org", 7778}));
    EXPECT_EQ(live.config->alerts.urls.size(), 2u);
    EXPECT_EQ(live.config->timeZone, "Europe/Berlin");
    EXPECT_EQ(live.config->trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1"}));
    // The optional must have a value before the next line reads through it.
    ASSERT_TRUE(live.config->servers[0].gameHandshake);
    EXPECT_EQ(live.config->servers[0].gameHandshake->chronicle, "interlude");
    EXPECT_FALSE(live.config->servers[1].gameHandshake);
}

} // namespace
} // namespace quellary::status
