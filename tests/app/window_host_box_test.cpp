// The host box: completion while typing, Backspace, Up and Down, picking from the list, and that
// nothing the user does in it adds an item.

#include "app/window/qt/host_box.h"
#include "app/window/qt/log_view.h"
#include "app/window/qt/unit1.h"
#include "tests/app/window_fixture.h"
#include "tests/app/window_test_case.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTestEventList>

using quellary::testkit::pressKey;
using quellary::testkit::WindowTestCase;

// Qt Test runs init and cleanup around each data row, and each test opens its own window with the
// items it needs, so no row sees text or a selection left by another.
class WindowHostBoxTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typing_data();
    void typing();
    void upAndDownStepThroughItems_data();
    void upAndDownStepThroughItems();
    void pickingFromTheListStartsNoCheck_data();
    void pickingFromTheListStartsNoCheck();
    void leavingTheBoxKeepsTheTextAsTyped();
    void listSettings();

private:
    bool openWindowWithItems(const QStringList& items);
};

void WindowHostBoxTest::init()
{
    startCase();
}

void WindowHostBoxTest::cleanup()
{
    endCase();
}

// Returns false instead of using QVERIFY, which would leave only this helper and let the test go
// on without a window. The callers wrap the result in QVERIFY themselves.
bool WindowHostBoxTest::openWindowWithItems(const QStringList& items)
{
    if (!openWindow(items))
        return false;
    // The window starts with the focus in its log, so the box has to be given it before keys are
    // sent through pressKey.
    m_window->ip->setFocus();
    return true;
}

// The selected column is the part that completion added after the typed characters. The item
// column is the index of the current item, -1 when there is none.
void WindowHostBoxTest::typing_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("initialText");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("item");

    const QStringList items{"Alpha.example", "alpine", "beta", "127.0.0.1", "Beta.two"};
    const auto typed = [](const QString& text) {
        QTestEventList keys;
        keys.addKeyClicks(text);
        return keys;
    };

    // The typed letters stay as typed and only the rest comes from the item: "a" plus
    // "lpha.example" of "Alpha.example", found without regard to letter case.
    QTest::newRow("lower case completes") << items << "" << typed("a") << "alpha.example"
                                          << "lpha.example" << 0;
    QTest::newRow("letter case as typed") << items << "" << typed("AL") << "ALpha.example"
                                          << "pha.example" << 0;
    // Both "beta" at 2 and "Beta.two" at 4 begin with "b"; the one nearer the top wins.
    QTest::newRow("first item from the top") << items << "" << typed("b") << "beta"
                                             << "eta" << 2;
    // Up to "alp" the match is item 0. The "i" replaces the selected "ha.example", and "alpi" then
    // fits only item 1.
    QTest::newRow("later item when it alone begins so") << items << "" << typed("alpi") << "alpine"
                                                        << "ne" << 1;
    // The typed text already has the full length of "beta", so nothing is left to select, yet item
    // 2 becomes current.
    QTest::newRow("whole item typed in other case") << items << "" << typed("BETA") << "BETA"
                                                    << "" << 2;
    // After "al" item 0 is completed with "pha.example" selected. The "x" replaces that selection,
    // no item begins with "alx", and the index stays at 0 from the earlier match.
    QTest::newRow("no item begins so: inserted over the selection") << items << "" << typed("alx") << "alx"
                                                                    << "" << 0;
    QTest::newRow("digits and full stops") << items << "" << typed("127.") << "127.0.0.1"
                                           << "0.0.1" << 3;
    QTest::newRow("empty list inserts") << QStringList{} << "" << typed("ab") << "ab"
                                        << "" << -1;

    // Ctrl+A selects the placeholder, so "b" replaces all of it and is the whole prefix; "e" then
    // narrows the selection to "ta".
    QTestEventList overSelection;
    overSelection.addKeyClick(Qt::Key_A, Qt::ControlModifier);
    overSelection.addKeyClicks("be");
    QTest::newRow("typing over the whole text") << items << "<ip here>" << overSelection << "beta"
                                                << "ta" << 2;

    // With the caret before "12", plain insertion would give "712". The typed character is instead
    // added to the end of the whole text, and "127" completes to item 3.
    QTestEventList caretAtStart;
    caretAtStart.addKeyClick(Qt::Key_Home);
    caretAtStart.addKeyClicks("7");
    QTest::newRow("nothing selected: the whole text is the prefix")
        << items << "12" << caretAtStart << "127.0.0.1"
        << ".0.0.1" << 3;

    // Typing "alp" leaves "ha.example" selected, and Backspace removes just that selection. The
    // typed letters stay, but no item is current any more.
    QTestEventList backspace = typed("alp");
    backspace.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("Backspace deletes the completed rest") << items << "" << backspace << "alp"
                                                          << "" << -1;

    // The second Backspace finds no selection and deletes the "p". Two items begin with "al", yet
    // neither is filled in.
    QTestEventList twoBackspaces = backspace;
    twoBackspaces.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("Backspace never completes") << items << "" << twoBackspaces << "al"
                                               << "" << -1;

    QTestEventList typingAfterBackspace = backspace;
    typingAfterBackspace.addKeyClicks("h");
    QTest::newRow("typing after Backspace completes again")
        << items << "" << typingAfterBackspace << "alpha.example"
        << "a.example" << 0;

    // Left puts the caret between "c" and "d", so Backspace takes the "c" and the text after the
    // caret stays.
    QTestEventList backspaceInside;
    backspaceInside.addKeyClick(Qt::Key_Left);
    backspaceInside.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("Backspace before the caret") << items << "abcd" << backspaceInside << "abd"
                                                << "" << -1;
}

void WindowHostBoxTest::typing()
{
    QFETCH(QStringList, items);
    QFETCH(QString, initialText);
    QFETCH(QTestEventList, keys);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(int, item);

    QVERIFY(openWindowWithItems(items));
    m_window->ip->setEditText(initialText);

    // The keys go straight to the box, not through the focus window as with pressKey.
    keys.simulate(m_window->ip);

    QCOMPARE(m_window->ip->currentText(), text);
    QCOMPARE(m_window->ip->lineEdit()->selectedText(), selected);
    QCOMPARE(m_window->ip->currentIndex(), item);
    QCOMPARE(m_window->ip->count(), items.size());
}

void WindowHostBoxTest::upAndDownStepThroughItems_data()
{
    QTest::addColumn<QList<Qt::Key>>("keys");
    QTest::addColumn<QString>("text");

    // No item is current when the window opens, so the first Down lands on the first item and does
    // not skip it.
    QTest::newRow("Down") << QList<Qt::Key>{Qt::Key_Down} << "one";
    QTest::newRow("Down, Down") << QList<Qt::Key>{Qt::Key_Down, Qt::Key_Down} << "two";
    QTest::newRow("Down, Down, Up") << QList<Qt::Key>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << "one";
    // The third Down reaches "three"; the other two change nothing, so stepping stops at the end
    // and does not wrap round.
    QTest::newRow("past the last item") << QList<Qt::Key>(5, Qt::Key_Down) << "three";
}

void WindowHostBoxTest::upAndDownStepThroughItems()
{
    QFETCH(QList<Qt::Key>, keys);
    QFETCH(QString, text);

    QVERIFY(openWindowWithItems({"one", "two", "three"}));
    for (const Qt::Key key : keys)
        pressKey(key);

    QCOMPARE(m_window->ip->currentText(), text);
    // Stepping changes the text with the list closed, and the empty log shows that it starts no
    // check.
    QVERIFY(!m_window->ip->isListOpen());
    QVERIFY(m_window->Memo1->lines().isEmpty());
}

void WindowHostBoxTest::pickingFromTheListStartsNoCheck_data()
{
    QTest::addColumn<bool>("byMouse");

    QTest::newRow("Enter") << false;
    QTest::newRow("mouse") << true;
}

void WindowHostBoxTest::pickingFromTheListStartsNoCheck()
{
    QFETCH(bool, byMouse);

    QVERIFY(openWindowWithItems({"one", "two", "three"}));
    m_window->ip->showPopup();
    QTRY_VERIFY(m_window->ip->isListOpen());
    QAbstractItemView& list = *m_window->ip->view();

    if (byMouse) {
        // Row 1 is "two". visualRect gives viewport coordinates, so the click has to go to the
        // viewport and not to the view.
        const QRect row = list.visualRect(list.model()->index(1, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
    } else {
        // The first Down moves to "one" and the second to "two"; Return then picks the row, the
        // same one that the mouse case clicks.
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Return);
    }

    QTRY_VERIFY(!m_window->ip->isListOpen());
    QCOMPARE(m_window->ip->currentText(), QStringLiteral("two"));
    QCOMPARE(m_window->ip->count(), 3);
    // A run would write to the log and disable Status while it lasts, so both are looked at.
    QVERIFY(m_window->Memo1->lines().isEmpty());
    QVERIFY(m_window->Button1->isEnabled());
}

void WindowHostBoxTest::leavingTheBoxKeepsTheTextAsTyped()
{
    QVERIFY(openWindowWithItems({"alpha"}));
    // Pasted, so that no item is selected: the box itself would then pick the item on leaving.
    QGuiApplication::clipboard()->setText(QStringLiteral("ALPHA"));
    // Selecting everything first makes the paste replace the text that the window starts with.
    pressKey(Qt::Key_A, Qt::ControlModifier);
    pressKey(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_window->ip->currentText(), QStringLiteral("ALPHA"));

    pressKey(Qt::Key_Tab);

    QVERIFY(!m_window->ip->hasFocus());
    // "ALPHA" equals the item "alpha" except for letter case, so taking over the item's spelling
    // on leaving would show here.
    QCOMPARE(m_window->ip->currentText(), QStringLiteral("ALPHA"));
    QCOMPARE(m_window->ip->count(), 1);
}

void WindowHostBoxTest::listSettings()
{
    QVERIFY(openWindowWithItems({"zeta", "alpha", "Mid"}));
    quellary::HostBox& box = *m_window->ip;

    QVERIFY(box.isEditable());
    // An editable combo box would by default add the typed text to its list on Enter.
    QCOMPARE(box.insertPolicy(), QComboBox::NoInsert);
    QCOMPARE(box.maxVisibleItems(), 8);
    // Qt gives an editable combo box a completer of its own; without it, the box's own completion
    // is the only one at work.
    QCOMPARE(box.completer(), nullptr);
    // Unsorted: the items stay in list order.
    QCOMPARE(box.itemText(0), QStringLiteral("zeta"));
    QCOMPARE(box.itemText(2), QStringLiteral("Mid"));
    QCOMPARE(box.view()->sizeHintForRow(0), 13);
}

QTEST_MAIN(WindowHostBoxTest)
#include "window_host_box_test.moc"
