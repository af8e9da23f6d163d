// The window as it shows: size and frame, where it opens, every control's place, caption, font and
// settings, and the application's title and version (the icon: window_icon_test).

#include "app/window/qt/application_setup.h"
#include "app/window/qt/host_box.h"
#include "app/window/qt/log_view.h"
#include "app/window/qt/unit1.h"
#include "tests/app/window_test_case.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QImage>

using quellary::testkit::WindowTestCase;

namespace {

// The width widget draws on, from its left edge to its last drawn column, on white.
int drawnWidth(const QWidget& widget)
{
    // The image has the widget's own size, so nothing clipped at the widget's edges can count as
    // drawn.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // render() is not const in Qt, hence the const_cast. DrawChildren alone leaves out the window
    // background that the default flags would paint; a grey background would make every column
    // count as drawn.
    const_cast<QWidget&>(widget).render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Columns are searched from the right, so the first one with a pixel that is not white ends
    // the search. The + 1 turns its index into a width: last ink in column 79 gives 80.
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return x + 1;
    // A widget that draws nothing, or only white, has width 0.
    return 0;
}

} // namespace

// init() and cleanup() run around each test function, and around each row of one with a _data
// partner, so no case sees a window that another case has changed.
class WindowLayoutTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clientAreaOfFixedSize();
    void frameWithCloseBoxOnly();
    void centredOnPrimaryScreen();
    void controlPlaces_data();
    void controlPlaces();
    void captionsFit_data();
    void captionsFit();
    void font();
    void logSettings();
    void titleAndVersion();
};

void WindowLayoutTest::initTestCase()
{
    // Runs once, after QTEST_MAIN has made the QApplication and before init() opens the first
    // window.
    quellary::setUpApplication();
}

void WindowLayoutTest::init()
{
    startCase();
    // When this fails, Qt Test skips the test function, so no case goes on with a null m_window.
    QVERIFY(openWindow());
}

void WindowLayoutTest::cleanup()
{
    endCase();
}

void WindowLayoutTest::clientAreaOfFixedSize()
{
    const QSize client(445, 285);
    // size() leaves out the frame. Equal minimum and maximum sizes are what keep the user from
    // resizing the window.
    QCOMPARE(m_window->size(), client);
    QCOMPARE(m_window->minimumSize(), client);
    QCOMPARE(m_window->maximumSize(), client);
}

void WindowLayoutTest::frameWithCloseBoxOnly()
{
    const Qt::WindowFlags flags = m_window->windowFlags();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Quellary"));
    QCOMPARE(m_window->windowType(), Qt::Window);
    // This hint switches off the platform's default title bar set, so only the parts named by the
    // other hints are asked for.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
}

void WindowLayoutTest::centredOnPrimaryScreen()
{
    // geometry() is the whole screen, with the part a taskbar covers; availableGeometry() would
    // give another centre.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = m_window->frameGeometry();
    // A 447 x 310 frame on a 1920 x 1080 screen belongs at (736, 385). max() keeps the title bar
    // reachable when the frame is larger than the screen.
    const QPoint expected(screen.x() + std::max(0, (screen.width() - frame.width()) / 2),
                          screen.y() + std::max(0, (screen.height() - frame.height()) / 2));
    QCOMPARE(frame.topLeft(), expected);
}

void WindowLayoutTest::controlPlaces_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("place");

    // Places are in the window's client area of 445 x 285. The log ends at y 251, above the row of
    // controls that starts at 255; Button1 ends at x 356, 4 pixels before Button3.
    QTest::newRow("Memo1") << "Memo1" << QRect(10, 10, 426, 241);
    QTest::newRow("Button1") << "Button1" << QRect(255, 255, 101, 25);
    QTest::newRow("Button3") << "Button3" << QRect(360, 255, 75, 25);
    QTest::newRow("ip") << "ip" << QRect(105, 257, 145, 21);
    QTest::newRow("Label1") << "Label1" << QRect(10, 260, 84, 13);
}

void WindowLayoutTest::controlPlaces()
{
    QFETCH(QString, control);
    QFETCH(QRect, place);

    const auto* widget = m_window->findChild<QWidget*>(control);
    QVERIFY(widget);
    // findChild() also searches deeper levels, and geometry() is relative to the direct parent, so
    // the place means something only when that parent is the window.
    QCOMPARE(widget->parentWidget(), m_window.get());
    QCOMPARE(widget->geometry(), place);
    QVERIFY(widget->isVisible());
}

void WindowLayoutTest::captionsFit_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Status") << "Button1"
                            << "Status";
    QTest::newRow("Close") << "Button3"
                           << "Close";
    QTest::newRow("label") << "Label1"
                           << "Server IP address";
    QTest::newRow("host box") << "ip"
                              << "<ip here>";
}

void WindowLayoutTest::captionsFit()
{
    QFETCH(QString, control);
    QFETCH(QString, caption);

    const auto* widget = m_window->findChild<QWidget*>(control);
    QVERIFY(widget);
    // A widget of none of the three kinds leaves this empty, and the comparison with the caption
    // then fails.
    QString shown;
    int room = 0;
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        shown = button->text();
        room = button->width() - 8; // the button's frame and margins
    } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        shown = label->text();
        room = label->contentsRect().width();
    } else if (const auto* box = qobject_cast<const quellary::HostBox*>(widget)) {
        shown = box->currentText();
        // The line edit's width, as the combo box's own would include the arrow button.
        room = box->lineEdit()->width();
    }
    // The text is checked before its width, so a wrong but short caption cannot pass as fitting.
    QCOMPARE(shown, caption);
    // The label narrows its caption as it draws it, so what it draws is what must fit.
    const int needed = qobject_cast<const QLabel*>(widget) != nullptr ? drawnWidth(*widget)
                                                                       : widget->fontMetrics().horizontalAdvance(shown);
    QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 px for %2 px of room").arg(needed).arg(room)));
}

void WindowLayoutTest::font()
{
    const QString preferred = QStringLiteral("MS Sans Serif");
    const QString family = QFontDatabase::families().contains(preferred, Qt::CaseInsensitive)
        ? preferred
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The casts give the braced list one element type, without which it could not be deduced.
    for (const QWidget* widget :
         {static_cast<QWidget*>(m_window.get()), static_cast<QWidget*>(m_window->Memo1),
          static_cast<QWidget*>(m_window->Button1), static_cast<QWidget*>(m_window->Button3),
          static_cast<QWidget*>(m_window->ip), static_cast<QWidget*>(m_window->Label1)}) {
        QCOMPARE(widget->font().family(), family);
        // pixelSize() is -1 for a font set in points, so this also requires a size set in pixels.
        QCOMPARE(widget->font().pixelSize(), 11);
    }
}

void WindowLayoutTest::logSettings()
{
    const quellary::LogView& log = *m_window->Memo1;
    QVERIFY(log.isReadOnly());
    // Qt's read-only mode alone allows selection by mouse only; this flag lets the keyboard move
    // the caret and select.
    QVERIFY(log.textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    QVERIFY(log.toPlainText().isEmpty());
    QCOMPARE(log.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // With no horizontal scroll bar, a word longer than a line must break inside, or its end would
    // be out of sight.
    QCOMPARE(log.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(log.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(log.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(log.viewport()->backgroundRole(), QPalette::Base);
    QCOMPARE(m_window->backgroundRole(), QPalette::Window);
}

void WindowLayoutTest::titleAndVersion()
{
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Quellary"));
    QCOMPARE(QApplication::applicationVersion(), QStringLiteral("1.0.0.19"));
}

// The test class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
