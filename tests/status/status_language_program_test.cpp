// quellary-status's language as a visitor meets it: the configuration's for a browser that asks
// for none of its own, the browser's otherwise, and a reload that names another.

#include "tests/exporter/child_program.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/status/http_fetch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace quellary::status {
namespace {

using testkit::ChildProgram;
using testkit::ScratchFolder;

constexpr const char* kServiceAddress = "127.0.214.10";

// The texts differ only in language, so a reload changes nothing else. The name "Aden" is reached
// below as the slug aden.
std::string configIn(const std::string& language)
{
    return "interval = 5\nlanguage = \"" + language + "\"\n\n[[server]]\nname = \"Aden\"\nhost = \"127.0.214.1\"\n";
}

// <html lang="…"> of a page.
std::string htmlLang(const std::string& page)
{
    const std::size_t at = page.find("<html lang=\"");
    // 12 is the length of <html lang=" up to and including its quote. With the tag at 0 and "ru"
    // as its value, the closing quote is at 14, and 14 - 0 - 12 leaves 2 characters. A page
    // without the tag gives "", which matches no language expected below.
    return at == std::string::npos ? std::string() : page.substr(at + 12, page.find('"', at + 12) - at - 12);
}

TEST(StatusLanguages, TheConfiguredOneUnlessTheBrowserAsksAndAReloadChangesIt)
{
    // Declared before the service and so destroyed after it: the configuration, database and log
    // are in this folder.
    ScratchFolder scratch;
    const auto config = scratch.path() / "status.toml";
    testkit::writeBytes(config, configIn("ru"));
    ChildProgram service(QUELLARY_STATUS_PROGRAM,
                         {"--config", config.string(), "--listen", std::string(kServiceAddress) + ":0", "--database",
                          (scratch.path() / "history.sqlite").string()},
                         scratch.path() / "service.log");
    const int port = testkit::exporterPort(service, kServiceAddress);
    ASSERT_GT(port, 0) << service.output();
    const auto get = [&](const std::string& target, const std::string& acceptLanguage) {
        std::vector<std::pair<std::string, std::string>> headers;
        // An empty acceptLanguage adds no header at all, rather than one with an empty value.
        if (!acceptLanguage.empty())
            headers.emplace_back("Accept-Language", acceptLanguage);
        return testkit::fetch(kServiceAddress, port, target, headers);
    };

    const auto russian = get("/", "");
    EXPECT_EQ(htmlLang(russian.body), "ru");
    EXPECT_EQ(russian.header("content-language"), "ru");
    EXPECT_NE(russian.body.find("Состояние серверов"), std::string::npos);
    // One URL gives different languages, so a cache must keep its copies apart by Accept-Language.
    EXPECT_EQ(russian.header("vary"), "Accept-Encoding, Accept-Language");
    EXPECT_EQ(htmlLang(get("/", "es-AR,es;q=0.9").body), "es");
    // The pages have no German, so the configured ru is used, not an error or English.
    EXPECT_EQ(htmlLang(get("/", "de-DE,de;q=0.9").body), "ru");
    // The address's lang wins over the browser's header.
    EXPECT_EQ(htmlLang(get("/?lang=en", "es").body), "en");
    EXPECT_EQ(htmlLang(get("/server/aden", "").body), "ru");
    const auto badge = get("/badge/aden/status.svg", "");
    EXPECT_NE(badge.body.find("<title>статус: "), std::string::npos) << badge.body;
    EXPECT_EQ(get("/nowhere", "pt-BR").body, "Não encontrado.\n");
    // What programs read stays as it was.
    EXPECT_EQ(get("/healthz", "ru").body, "ok\n");
    EXPECT_EQ(get("/api/v1/servers", "ru").header("content-language"), "");

    // A language the pages do not have is a mistake: refused, the one in use stays.
    testkit::writeBytes(config, configIn("de"));
    kill(service.pid(), SIGHUP);
    // Waiting for the refusal matters: asked sooner, the page could be in ru only because the
    // signal had not been handled yet.
    ASSERT_TRUE(service.waitForOutput("reload refused", std::chrono::seconds(10))) << service.output();
    EXPECT_NE(service.output().find("language must be one of"), std::string::npos) << service.output();
    EXPECT_EQ(htmlLang(get("/", "").body), "ru");

    testkit::writeBytes(config, configIn("pt-BR"));
    kill(service.pid(), SIGHUP);
    // "reload refused" does not contain "reloaded", so the earlier refusal cannot end this wait.
    ASSERT_TRUE(service.waitForOutput("reloaded", std::chrono::seconds(10))) << service.output();
    // The pages have it once the service hands the reload on, a moment later.
    std::string lang;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline is tested first, and lang keeps the last answer, so a timeout shows which
    // language was still served.
    while (std::chrono::steady_clock::now() < deadline && (lang = htmlLang(get("/", "").body)) != "pt-BR")
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(lang, "pt-BR");
    EXPECT_NE(get("/", "").body.find("Status dos servidores"), std::string::npos);
    EXPECT_NE(get("/badge/aden/status.svg", "").body.find("<title>status: "), std::string::npos);
    // With pt-BR configured, ru can now come only from the browser's header.
    EXPECT_EQ(htmlLang(get("/", "ru").body), "ru");
    EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0) << service.output();
}

} // namespace
} // namespace quellary::status
