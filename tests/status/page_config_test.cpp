// The configuration's page settings: title, site, logo and notices.
#include "app/status/page_logo.h"
#include "app/status/status_config.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace quellary::status {
namespace {

// Ends in [[server]] tables, so a top-level key such as title has to stand before it: in TOML a
// key after a table header belongs to that table. Giran has no slug of its own, and the tests
// expect "giran" for it.
const std::string kServers = "[[server]]\nname = \"Aden x50\"\nhost = \"a\"\nslug = \"aden\"\n"
                             "[[server]]\nname = \"Giran\"\nhost = \"g\"\n";

// Runs with the process's zone set to zone, and back to UTC after.
class InZone {
public:
    // The zone belongs to the whole process, so local times read anywhere in it change while this
    // object lives. tzset() makes the C library take up the new TZ.
    explicit InZone(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Runs also when an ASSERT leaves the test early, so a failure here does not carry the zone
    // over into the next test.
    ~InZone()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

// Follows one text through both steps: parseStatusConfig() reads and checks it, pageExtrasOf()
// takes from the result what the pages show. The three notices cover times with an offset, local
// times and no times at all.
TEST(PageConfig, ReadsTitleSiteAndNotices)
{
    const InZone zone("Europe/Berlin");
    // The title and the site come before the servers and the notices after them, as TOML's table
    // rules demand. The first notice names one server by its name and the other as "giran", which
    // is not how its name is written.
    const std::string text = "title = \"Aden & Giran <status>\"\nsite = \"https://aden.example/forum?x=1\"\n" + kServers +
        R"([[notice]]
text = "Restart at 07:00"
from = 2027-01-05T06:00:00Z
until = 2027-01-05T08:00:00+01:00
servers = ["Aden x50", "giran"]

[[notice]]
text = "Whole day"
from = 2027-01-06
until = 2027-01-07T00:30:00

[[notice]]
text = "For good"
)";
    const ConfigReading reading = parseStatusConfig(text, "f.toml");
    // ASSERT rather than EXPECT, because the next line dereferences the configuration, which is
    // empty after an error.
    ASSERT_TRUE(reading.config) << reading.error;
    const PageExtras extras = pageExtrasOf(*reading.config);
    EXPECT_EQ(extras.title, "Aden & Giran <status>");
    EXPECT_EQ(extras.site, "https://aden.example/forum?x=1");
    ASSERT_EQ(extras.notices.size(), 3u);
    const Notice& restart = extras.notices[0];
    EXPECT_EQ(restart.from, 1799128800);  // 2027-01-05 06:00 UTC
    EXPECT_EQ(restart.until, 1799132400); // 08:00 at +01:00 is 07:00 UTC
    // Both ways of naming a server end up as its slug, with the name as the [[server]] table
    // spells it beside it, in the order of the notice's list.
    EXPECT_EQ(restart.slugs, (std::vector<std::string>{"aden", "giran"}));
    EXPECT_EQ(restart.names, (std::vector<std::string>{"Aden x50", "Giran"}));
    // A notice with a start counts as announced at that start; the file's time only serves one
    // without.
    EXPECT_EQ(restart.announcedAt, 1799128800);
    // Local times are the service's zone's: Berlin is at +01:00 in January.
    EXPECT_EQ(extras.notices[1].from, 1799190000);  // 2027-01-06 00:00 CET
    EXPECT_EQ(extras.notices[1].until, 1799278200); // 2027-01-07 00:30 CET
    EXPECT_TRUE(extras.notices[1].slugs.empty());
    EXPECT_FALSE(extras.notices[2].from);
    EXPECT_FALSE(extras.notices[2].until);
    EXPECT_EQ(extras.notices[2].announcedAt, 0); // a text has no file time

    // The span includes from and excludes until: it holds at 1799128800 and at 1799132399, but no
    // longer at 1799132400.
    EXPECT_FALSE(restart.holdsAt(1799128799));
    EXPECT_TRUE(restart.holdsAt(1799128800));
    EXPECT_TRUE(restart.holdsAt(1799132399));
    EXPECT_FALSE(restart.holdsAt(1799132400));
    EXPECT_TRUE(restart.begunAt(1799132400)); // ended, but still in the feed
    EXPECT_TRUE(restart.concerns("giran"));
    EXPECT_FALSE(restart.concerns("dion"));
    // A notice that lists no servers concerns them all, even a slug the configuration does not
    // have.
    EXPECT_TRUE(extras.notices[2].concerns("dion"));
}

// With nothing but servers given, the optional settings come out empty instead of as an error, and
// the title's default wording is left to the pages.
TEST(PageConfig, DefaultsAreThePlainPage)
{
    const ConfigReading reading = parseStatusConfig(kServers, "f.toml");
    ASSERT_TRUE(reading.config) << reading.error;
    const PageExtras extras = pageExtrasOf(*reading.config);
    EXPECT_EQ(extras.title, ""); // the pages say "Server status" in their language
    EXPECT_EQ(extras.site, "");
    EXPECT_FALSE(extras.logo);
    EXPECT_TRUE(extras.notices.empty());
}

// One bad value refuses the whole configuration, and the error begins with file, line and column.
// The column is that of the value, as 9 in title = "", of the key when the key is unknown, of the
// item inside a list, and of the [[notice]] header when the text is missing.
TEST(PageConfig, HostileValuesAreRefusedAtTheirPlace)
{
    struct Case {
        std::string text;
        std::string error;
    };
    // Each case breaks a single rule. Lengths are limited in bytes: 201 for a title and 2001 for a
    // text are one too many. /dev/zero has no end, so the kind of file must be judged before its
    // content. Times must be TOML dates, so a quoted date, a time of day alone and a plain number
    // are all refused. An until equal to from is refused too, as such a notice would never hold.
    const std::vector<Case> cases{
        {"title = \"\"", "f.toml:1:9: title is empty"},
        {"title = 5", "f.toml:1:9: title must be a text"},
        {"title = \"a\\nb\"", "f.toml:1:9: title contains a control character"},
        {"title = \"" + std::string(201, 'x') + "\"", "f.toml:1:9: title is longer than 200 bytes"},
        {"site = \"javascript:alert(1)\"", "f.toml:1:8: site \"javascript:alert(1)\" is not an http:// or https://"},
        {"site = \"ftp://aden.example\"", "f.toml:1:8: site \"ftp://aden.example\" is not"},
        {"site = \"https://\"", "f.toml:1:8: site \"https://\" is not"},
        {"site = \"https:///path\"", "f.toml:1:8: site \"https:///path\" is not"},
        {"site = \"https://a.example/\\\"><script>\"", "f.toml:1:8: site"},
        {"site = \"https://user@evil.example\"", "f.toml:1:8: site"},
        {"site = \"https://a.example/ x\"", "f.toml:1:8: site"},
        {"site = \"//aden.example\"", "f.toml:1:8: site"},
        {"logo = \"\"", "f.toml:1:8: logo is empty"},
        {"logo = \"/nonexistent/logo.png\"", "f.toml:1:8: logo \"/nonexistent/logo.png\" cannot be read"},
        {"logo = \"/dev/zero\"", "f.toml:1:8: logo \"/dev/zero\" is not a regular file"},
        {"logo = \"/\"", "f.toml:1:8: logo \"/\" is not a regular file"},
        {"[[notice]]\nfrom = 2027-01-01T00:00:00Z", "f.toml:1:1: a [[notice]] has no text"},
        {"[[notice]]\ntext = \"  \\n\"", "f.toml:2:8: text is empty"},
        {"[[notice]]\ntext = 1", "f.toml:2:8: text must be a text"},
        {"[[notice]]\ntext = \"a\\u0000b\"", "f.toml:2:8: text contains a NUL character"},
        {"[[notice]]\ntext = \"" + std::string(2001, 'x') + "\"", "f.toml:2:8: text is longer than 2000 bytes"},
        {"[[notice]]\ntext = \"x\"\ncolour = \"red\"", "f.toml:3:1: unknown key \"colour\" in [[notice]]"},
        {"[[notice]]\ntext = \"x\"\nfrom = \"2027-01-01 07:00\"", "f.toml:3:8: from must be a date and time"},
        {"[[notice]]\ntext = \"x\"\nfrom = 07:00:00", "f.toml:3:8: from must be a date and time"},
        {"[[notice]]\ntext = \"x\"\nfrom = 1799128800", "f.toml:3:8: from must be a date and time"},
        {"[[notice]]\ntext = \"x\"\nuntil = 1969-12-31T23:59:59Z", "f.toml:3:9: until must lie between the years"},
        {"[[notice]]\ntext = \"x\"\nfrom = 0001-01-01", "f.toml:3:8: from must lie between the years"},
        {"[[notice]]\ntext = \"x\"\nfrom = 2027-01-02T00:00:00Z\nuntil = 2027-01-01T00:00:00Z",
         "f.toml:4:9: until must come after from"},
        {"[[notice]]\ntext = \"x\"\nfrom = 2027-01-02T00:00:00Z\nuntil = 2027-01-02T01:00:00+02:00",
         "f.toml:4:9: until must come after from"}, // an hour before, as an offset says
        {"[[notice]]\ntext = \"x\"\nfrom = 2027-01-02T10:00:00\nuntil = 2027-01-02T10:00:00",
         "f.toml:4:9: until must come after from"},
        {"[[notice]]\ntext = \"x\"\nfrom = 2027-01-02\nuntil = 2027-01-01T23:00:00",
         "f.toml:4:9: until must come after from"},
        {"[[notice]]\ntext = \"x\"\nservers = \"Giran\"", "f.toml:3:11: servers must be a list"},
        {"[[notice]]\ntext = \"x\"\nservers = []", "f.toml:3:11: servers is empty"},
        {"[[notice]]\ntext = \"x\"\nservers = [\"Dion\"]", "f.toml:3:12: no [[server]] is named \"Dion\""},
        {"[[notice]]\ntext = \"x\"\nservers = [\"Giran\", 3]", "f.toml:3:21: a server of a notice must be a text"},
        {"notice = \"x\"", "f.toml:1:10: notices are given as [[notice]] tables"},
        {"notice = [1]", "f.toml:1:11: each [[notice]] must be a table"},
    };
    for (const Case& c : cases) {
        const ConfigReading reading = parseStatusConfig(c.text + "\n" + kServers, "f.toml");
        EXPECT_FALSE(reading.config) << c.text;
        // Only the beginning is compared, so a case may stop before the rest of the message.
        EXPECT_EQ(reading.error.substr(0, c.error.size()), c.error) << c.text << "\n  got: " << reading.error;
    }
}

// Writes each file into a scratch folder and names it as the logo of a configuration there. The
// type must come from the first bytes, whatever the file's ending says.
TEST(PageConfig, ALogoIsASmallPngWebpOrSvgByItsContent)
{
    const testkit::ScratchFolder scratch;
    // The 8 bytes of the PNG signature and 40 zeros, 48 in all: the signature is enough, no real
    // picture is needed.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0');
    struct Case {
        std::string file;
        std::string bytes;
        std::string type; // empty: refused
    };
    // For an SVG a byte order mark, the XML declaration, comments and the DOCTYPE may come before
    // the root element, which must be svg itself: svgx, an html page around an svg and an svg
    // inside an unclosed comment are refused. The size limit is inclusive: largest.png has exactly
    // kMostLogoBytes, big.png 48 more.
    const std::vector<Case> cases{
        {"logo.png", png, "image/png"},
        {"named.svg", png, "image/png"}, // the content says, not the name
        {"logo.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(20, '\0'), "image/webp"},
        {"plain.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        {"prolog.svg",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<!DOCTYPE svg>\n<svg viewBox=\"0 0 1 1\"></svg>",
         "image/svg+xml"},
        {"page.svg", "<html><svg></svg></html>", ""},
        {"svgfont.svg", "<svgx/>", ""},
        {"open-comment.svg", "<!-- <svg>", ""},
        {"logo.gif", "GIF89a" + std::string(20, '\0'), ""},
        {"logo.jpg", "\xFF\xD8\xFF\xE0" + std::string(20, '\0'), ""},
        {"empty.png", "", ""},
        {"riff.webp", "RIFF\x10\0\0\0WAVE", ""},
        {"big.png", png + std::string(kMostLogoBytes, 'x'), ""},
        {"largest.png", png + std::string(kMostLogoBytes - png.size(), 'x'), "image/png"},
    };
    for (const Case& c : cases) {
        testkit::writeBytes(scratch.path() / c.file, c.bytes);
        const std::string config = "logo = \"" + c.file + "\"\n" + kServers;
        // A relative path is the configuration file's folder's.
        const ConfigReading reading = parseStatusConfig(config, (scratch.path() / "status.toml").string());
        if (c.type.empty()) {
            EXPECT_FALSE(reading.config) << c.file;
            // The message gives the path as resolved against the configuration's folder, not the
            // bare name that was written.
            EXPECT_NE(reading.error.find("logo \"" + (scratch.path() / c.file).string() + "\""), std::string::npos)
                << c.file << ": " << reading.error;
            // A refused case has no configuration, so the checks below would dereference nothing.
            continue;
        }
        ASSERT_TRUE(reading.config) << c.file << ": " << reading.error;
        ASSERT_TRUE(reading.config->logo) << c.file;
        EXPECT_EQ(reading.config->logo->type, c.type) << c.file;
        // The logo is held as the file's bytes, unchanged.
        EXPECT_EQ(*reading.config->logo->bytes, c.bytes) << c.file;
    }
    // big.png and logo.gif are still in the scratch folder from the loop above; here the reason in
    // the message counts.
    const ConfigReading big = parseStatusConfig("logo = \"big.png\"\n" + kServers, (scratch.path() / "s.toml").string());
    EXPECT_NE(big.error.find("is larger than 256 KiB"), std::string::npos) << big.error;
    const ConfigReading gif = parseStatusConfig("logo = \"logo.gif\"\n" + kServers, (scratch.path() / "s.toml").string());
    EXPECT_NE(gif.error.find("is neither a PNG, a WebP nor an SVG image"), std::string::npos) << gif.error;
}

// Unlike a text handed to parseStatusConfig(), a file read by readStatusConfig() has a
// modification time, and a notice without from takes it as its announcement.
TEST(PageConfig, TheFileTimeIsWhenANoticeWithoutStartCame)
{
    const testkit::ScratchFolder scratch;
    const auto file = scratch.path() / "status.toml";
    testkit::writeBytes(file, kServers + "[[notice]]\ntext = \"x\"\n");
    const ConfigReading reading = readStatusConfig(file.string());
    ASSERT_TRUE(reading.config) << reading.error;
    // The word struct is needed, since stat is also the name of the function called below.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    const auto written = static_cast<std::int64_t>(info.st_mtime);
    // Rules out a time of zero, with which the comparisons below could agree without any file time
    // having been read.
    EXPECT_GT(written, 1'700'000'000);
    EXPECT_EQ(reading.config->fileChangedAt, written);
    EXPECT_EQ(pageExtrasOf(*reading.config).notices[0].announcedAt, reading.config->fileChangedAt);
}

} // namespace
} // namespace quellary::status
