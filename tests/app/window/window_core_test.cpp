// The window's behaviour on a recording face: loading the list at creation, a status check run
// through the face, Status and the focus, close during a run, and errors shown in the error box.

#include "app/window/window_core.h"

#include "check/server_connection.h"
#include "check/socket_failure.h"
#include "serverlist/server_list_file.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quellary {
namespace {

using testkit::ScratchFolder;

// A face without controls: it keeps the host box, the log and Status as data and notes the calls
// that the window's behaviour is made of.
class RecordingFace : public WindowFace {
public:
    std::string hostText() override { return host; }
    std::vector<std::string> serverList() override { return items; }
    bool appendServerListEntry(const std::string& text) override
    {
        if (roomForItems == 0)
            return false;
        --roomForItems;
        items.push_back(text);
        return true;
    }
    void appendLog(const std::string& text) override { log.push_back(text); }
    bool controlHasFocus(ControlRole role) override { return focusedControl == role; }
    void focusWindow() override { focusedControl.reset(); }
    void setStatusEnabled(bool enabled) override
    {
        statusEnabled = enabled;
        calls.push_back(enabled ? "enable Status" : "disable Status");
    }
    void processPendingEvents() override
    {
        if (onProcessEvents)
            onProcessEvents();
    }
    void paintWhileWaiting() override { }
    void showErrorBox(const std::string& text) override
    {
        calls.push_back("error box: " + text);
        if (onErrorBox)
            onErrorBox();
    }
    void requestClose() override { calls.push_back("close"); }
    bool isStatusEnabled() override { return statusEnabled; }
    void clickButton(ControlRole button) override { clicked.push_back(button); }
    bool isHostListOpen() override { return listOpen; }
    void closeHostList(bool pickHighlighted) override
    {
        listOpen = false;
        calls.push_back(pickHighlighted ? "close list, picking" : "close list");
    }
    std::optional<ScreenRect> primaryScreen() override { return screen; }
    ScreenSize outerSize() override { return outer; }
    void moveWindow(ScreenPoint place) override { moves.push_back(place); }

    std::string host = "<ip here>";
    std::vector<std::string> items;
    std::size_t roomForItems = 1000;
    std::vector<std::string> log;
    // None: the window itself has the focus.
    std::optional<ControlRole> focusedControl = ControlRole::Log;
    bool statusEnabled = true;
    bool listOpen = false;
    std::vector<ControlRole> clicked;
    std::optional<ScreenRect> screen = ScreenRect{0, 0, 1024, 768};
    ScreenSize outer{451, 305};
    std::vector<ScreenPoint> moves;
    std::vector<std::string> calls;
    std::function<void()> onProcessEvents;
    std::function<void()> onErrorBox;
};

// A login server that sends a three-byte greeting and a game server that refuses.
class ScriptedConnection : public ServerConnection {
public:
    void open(const std::string& hostText, std::uint16_t port) override
    {
        opened.push_back(hostText + ":" + std::to_string(port));
        if (onOpen)
            onOpen(port);
        if (port == kGameServerPort)
            throw SocketFailure(probeFailureOfNumber(10061));
    }
    std::vector<std::uint8_t> readGreeting() override { return {3, 0xAB, 0x0C}; }
    void close() noexcept override { }

    std::vector<std::string> opened;
    // Runs as each connection is opened: a test acts while the run waits for the network.
    std::function<void(std::uint16_t)> onOpen;
};

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class WindowCoreTest : public testing::Test {
protected:
    WindowCoreTest()
    {
        auto connection = std::make_unique<ScriptedConnection>();
        m_connection = connection.get();
        m_core = std::make_unique<WindowCore>(m_face, m_scratch.settingsFile(), std::move(connection));
    }

    ScratchFolder m_scratch;
    RecordingFace m_face;
    ScriptedConnection* m_connection = nullptr;
    std::unique_ptr<WindowCore> m_core;
};

TEST_F(WindowCoreTest, CreationLoadsTheServerList)
{
    testkit::writeBytes(m_scratch.settingsFile(),
                        "[Servers]\r\nsrv1=10.0.0.5\r\nsrv2=l2.example\r\nCount=2\r\n");
    m_core->formCreate();
    EXPECT_EQ(m_face.items, (std::vector<std::string>{"10.0.0.5", "l2.example"}));
    EXPECT_TRUE(m_face.calls.empty());
}

TEST_F(WindowCoreTest, CreationKeepsWhatWasLoadedWhenTheListHasNoRoom)
{
    testkit::writeBytes(m_scratch.settingsFile(), "[Servers]\r\nsrv1=a\r\nsrv2=b\r\nsrv3=c\r\nCount=3\r\n");
    m_face.roomForItems = 1;
    m_core->formCreate();
    EXPECT_EQ(m_face.items, std::vector<std::string>{"a"});
    EXPECT_EQ(m_face.calls, std::vector<std::string>{"error box: Unable to insert a line."});
}

TEST_F(WindowCoreTest, StatusRunsTheCheckThroughTheFaceAndSaves)
{
    m_face.items = {"OTHER"};
    m_face.host = "10.0.0.5";
    m_face.focusedControl = ControlRole::Status;
    m_core->statusClicked();

    EXPECT_EQ(m_face.log.front(), "Checking status of the Lineage II server on host \"10.0.0.5\"");
    EXPECT_TRUE(contains(m_face.log, "Data: 0x03 0xAB 0x0C"));
    EXPECT_TRUE(contains(m_face.log, "Connection failed, game server offline or unreachable"));
    EXPECT_EQ(m_connection->opened, (std::vector<std::string>{"10.0.0.5:2106", "10.0.0.5:7777"}));
    EXPECT_EQ(m_face.items, (std::vector<std::string>{"OTHER", "10.0.0.5"}));
    EXPECT_EQ(loadServerList(m_scratch.settingsFile()), m_face.items);
    // Disabling Status while it had the focus gave the focus to the window, which keeps it.
    EXPECT_EQ(m_face.calls, (std::vector<std::string>{"disable Status", "enable Status"}));
    EXPECT_EQ(m_face.focusedControl, std::nullopt);
    EXPECT_TRUE(m_face.statusEnabled);
    EXPECT_FALSE(m_core->runInProgress());
}

TEST_F(WindowCoreTest, HostAlreadyListedInOtherCaseIsNotAddedAgain)
{
    m_face.items = {"L2.Example"};
    m_face.host = "l2.example";
    m_core->statusClicked();
    EXPECT_EQ(m_face.items, std::vector<std::string>{"L2.Example"});
}

TEST_F(WindowCoreTest, NoRoomForTheHostEndsTheRunBeforeItsFirstLine)
{
    m_face.roomForItems = 0;
    m_core->statusClicked();
    EXPECT_TRUE(m_face.log.empty());
    EXPECT_EQ(m_face.calls, std::vector<std::string>{"error box: Unable to insert a line."});
    EXPECT_TRUE(m_connection->opened.empty());
}

TEST_F(WindowCoreTest, CloseDuringARunWaitsForItsEndAndItsSave)
{
    int closesRefused = 0;
    m_face.onProcessEvents = [&] {
        EXPECT_TRUE(m_core->runInProgress());
        if (!m_core->closeRequested())
            ++closesRefused;
    };
    m_core->statusClicked();

    EXPECT_GT(closesRefused, 0);
    // The run went on to its end: both probes, the save, Status enabled; then the window closed.
    EXPECT_EQ(m_connection->opened.size(), 2U);
    EXPECT_EQ(loadServerList(m_scratch.settingsFile()), std::vector<std::string>{"<ip here>"});
    EXPECT_EQ(m_face.calls, (std::vector<std::string>{"disable Status", "enable Status", "close"}));
    EXPECT_TRUE(m_core->closeRequested());
}

TEST_F(WindowCoreTest, CloseOutsideARunTakesEffectAtOnce)
{
    EXPECT_TRUE(m_core->closeRequested());
    m_core->closeClicked();
    EXPECT_EQ(m_face.calls, std::vector<std::string>{"close"});
}

TEST_F(WindowCoreTest, NoSecondRunInsideARun)
{
    m_face.onProcessEvents = [&] { m_core->statusClicked(); };
    m_core->statusClicked();
    EXPECT_EQ(std::count(m_face.log.begin(), m_face.log.end(), m_face.log.front()), 1);
    EXPECT_EQ(m_connection->opened.size(), 2U);
}

TEST(WindowCoreSave, FailedSaveShowsTheErrorAfterStatusIsEnabledAndThenCloses)
{
    ScratchFolder scratch;
    const std::filesystem::path unwritable = scratch.path() / "missing" / "quellary.ini";
    RecordingFace face;
    WindowCore core(face, unwritable, std::make_unique<ScriptedConnection>());
    face.onProcessEvents = [&] { core.closeRequested(); };
    // While the box shows, the run has ended.
    face.onErrorBox = [&] { EXPECT_FALSE(core.runInProgress()); };
    core.statusClicked();

    ASSERT_EQ(face.calls.size(), 4U);
    EXPECT_EQ(face.calls[1], "enable Status");
    EXPECT_EQ(face.calls[2], "error box: Unable to write to " + unwritable.string() + ".");
    EXPECT_EQ(face.calls[3], "close");
}

TEST_F(WindowCoreTest, AnyErrorOfAHandlerGoesToTheErrorBox)
{
    m_core->runHandler([] { throw std::runtime_error("Socket Error # 10061\r\nConnection refused."); });
    m_core->runHandler([] { throw 42; });
    m_core->runHandler([] {});
    EXPECT_EQ(m_face.calls,
              (std::vector<std::string>{"error box: Socket Error # 10061\r\nConnection refused.",
                                        "error box: Unknown error."}));
}

// The focused control as the keyboard table names it; the label takes no focus, and none is the
// window itself.
TEST_F(WindowCoreTest, FocusIsTheFocusedControlsPart)
{
    const std::vector<std::pair<std::optional<ControlRole>, FocusTarget>> cases = {
        {ControlRole::Log, FocusTarget::Log},         {ControlRole::Status, FocusTarget::Status},
        {ControlRole::Close, FocusTarget::Close},     {ControlRole::HostBox, FocusTarget::HostBox},
        {ControlRole::Label, FocusTarget::Window},    {std::nullopt, FocusTarget::Window},
    };
    for (const auto& [control, target] : cases) {
        m_face.focusedControl = control;
        EXPECT_EQ(m_core->focus(), target) << (control ? controlOf(*control).name : "none");
    }
}

// Enter and Esc do through the face what the keyboard table says for the focus, the list and
// Status as they are.
TEST_F(WindowCoreTest, EnterAndEscapeActThroughTheFace)
{
    struct Case {
        const char* name;
        ControlRole focus;
        bool listOpen;
        bool statusEnabled;
        TableKey key;
        KeyModifiers modifiers;
        std::vector<ControlRole> clicked;
        std::vector<std::string> calls;
    };
    const KeyModifiers none;
    const std::vector<Case> cases = {
        {"host box, Enter", ControlRole::HostBox, false, true, TableKey::Enter, none, {ControlRole::Status}, {}},
        {"host box, Esc", ControlRole::HostBox, false, true, TableKey::Escape, none, {ControlRole::Close}, {}},
        {"open list, Enter", ControlRole::HostBox, true, true, TableKey::Enter, none, {}, {"close list, picking"}},
        {"open list, Esc", ControlRole::HostBox, true, true, TableKey::Escape, none, {}, {"close list"}},
        {"open list, Shift+Enter", ControlRole::HostBox, true, true, TableKey::Enter, {.shift = true}, {}, {}},
        {"Close, Enter", ControlRole::Close, false, true, TableKey::Enter, none, {ControlRole::Close}, {}},
        {"log, Esc", ControlRole::Log, false, true, TableKey::Escape, none, {}, {}},
        {"Status disabled, Enter", ControlRole::HostBox, false, false, TableKey::Enter, none, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_face.focusedControl = c.focus;
        m_face.listOpen = c.listOpen;
        m_face.statusEnabled = c.statusEnabled;
        m_face.clicked.clear();
        m_face.calls.clear();
        m_core->pressEnterOrEscape(c.key, c.modifiers);
        EXPECT_EQ(m_face.clicked, c.clicked);
        EXPECT_EQ(m_face.calls, c.calls);
    }
}

TEST_F(WindowCoreTest, FirstShowCentresOnTheScreenAndLaterShowsStayPut)
{
    m_face.screen = ScreenRect{100, 50, 1024, 768};
    m_core->showing();
    m_core->showing();
    ASSERT_EQ(m_face.moves.size(), 1U);
    EXPECT_EQ(m_face.moves[0].left, 100 + (1024 - 451) / 2);
    EXPECT_EQ(m_face.moves[0].top, 50 + (768 - 305) / 2);
}

TEST_F(WindowCoreTest, WithoutAScreenTheWindowStaysWhereTheSystemPutsIt)
{
    m_face.screen.reset();
    m_core->showing();
    EXPECT_TRUE(m_face.moves.empty());
}

// A click queued on Status while a run waits for the network comes through at the next handling
// of events. The last one is before Status is enabled again, so that the click finds it disabled
// and starts nothing, then or later.
TEST_F(WindowCoreTest, ClickQueuedDuringTheRunsLastWaitStartsNoSecondRun)
{
    bool clickQueued = false;
    m_connection->onOpen = [&](std::uint16_t port) { clickQueued = port == kGameServerPort; };
    m_face.onProcessEvents = [&] {
        if (std::exchange(clickQueued, false))
            m_core->statusClicked();
    };
    m_core->statusClicked();
    // Whatever is still queued comes through after the run.
    if (std::exchange(clickQueued, false))
        m_core->statusClicked();

    EXPECT_EQ(std::count(m_face.log.begin(), m_face.log.end(), m_face.log.front()), 1);
    EXPECT_EQ(m_connection->opened.size(), 2U);
    EXPECT_TRUE(m_face.statusEnabled);
}

TEST_F(WindowCoreTest, ClickOnADisabledStatusDoesNothing)
{
    m_face.statusEnabled = false;
    m_core->statusClicked();
    EXPECT_TRUE(m_face.log.empty());
    EXPECT_TRUE(m_connection->opened.empty());
}

} // namespace
} // namespace quellary
