/*
 * Builds the window from the control table and connects Qt with WindowCore, which holds the
 * decisions. Clicks, Enter and Esc, showing and closing go to m_core; the core acts on the window
 * through the WindowFace methods here, which turn each request into calls on the controls. Texts
 * are converted between QString and program text on the way. The default-button border follows
 * from the focus and from whether Status is enabled, so a change of either recomputes it.
 */
#include "app/window/qt/unit1.h"

#include "app/window/control_table.h"
#include "app/window/qt/caption_label.h"
#include "app/window/qt/error_box.h"
#include "app/window/qt/host_box.h"
#include "app/window/qt/key_modifiers.h"
#include "app/window/qt/log_view.h"
#include "app/window/qt/program_text.h"
#include "app/window/qt/window_font.h"
#include "app/window/window_layout.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

bool isEnterOrEscape(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape;
}

quellary::TableKey tableKeyOf(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Escape ? quellary::TableKey::Escape : quellary::TableKey::Enter;
}

} // namespace

// With CustomizeWindowHint only the listed parts of the frame are asked for: a title and a close
// button, with no minimize or maximize button.
TForm1::TForm1(quellary::WindowSettings settings, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                  Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(quellary::kWindowTitle));
    setFont(quellary::windowFont());
    setFixedSize(quellary::kClientWidth, quellary::kClientHeight);
    createControls();

    // The order matters: the face methods use the controls without a null check, so the controls
    // exist before the core gets this window as its face. setTabOrderAndKeys needs m_core set, or
    // its default-button update does nothing, and formCreate runs once all of that is in place.
    quellary::WindowFace& face = *this;
    m_core = std::make_unique<quellary::WindowCore>(face, std::move(settings));
    TCP = &m_core->connection();
    setTabOrderAndKeys();
    m_core->formCreate();
}

TForm1::~TForm1() = default;

void TForm1::createControls()
{
    // The log, the host box and both buttons are used later through their member pointers, so the
    // table needs one row for each of those roles; a second row of a role would overwrite the
    // pointer to the first control.
    for (const quellary::ControlDescription& description : quellary::controlTable()) {
        QWidget* const made = makeControl(description);
        made->setObjectName(QString::fromLatin1(description.name));
        made->setGeometry(description.place.left, description.place.top, description.place.width,
                          description.place.height);
    }
}

QWidget* TForm1::makeControl(const quellary::ControlDescription& description)
{
    const QString caption = QString::fromLatin1(description.caption);
    switch (description.role) {
    case quellary::ControlRole::Log:
        Memo1 = new quellary::LogView(this);
        return Memo1;
    case quellary::ControlRole::Status:
        Button1 = new QPushButton(caption, this);
        // m_core is still null here; the lambda reads it only when a click arrives.
        connect(Button1, &QPushButton::clicked, this, [this] { m_core->statusClicked(); });
        return Button1;
    case quellary::ControlRole::Close:
        Button3 = new QPushButton(caption, this);
        connect(Button3, &QPushButton::clicked, this, [this] { m_core->closeClicked(); });
        return Button3;
    case quellary::ControlRole::HostBox:
        ip = new quellary::HostBox(this);
        ip->setEditText(caption);
        return ip;
    // The label is made after the switch, so that every path returns a widget.
    case quellary::ControlRole::Label:
        break;
    }
    Label1 = new quellary::CaptionLabel(caption, this);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return Label1;
}

QWidget* TForm1::control(quellary::ControlRole role) const
{
    switch (role) {
    case quellary::ControlRole::Log:
        return Memo1;
    case quellary::ControlRole::Status:
        return Button1;
    case quellary::ControlRole::Close:
        return Button3;
    case quellary::ControlRole::HostBox:
        return ip;
    case quellary::ControlRole::Label:
        break;
    }
    return Label1;
}

void TForm1::setTabOrderAndKeys()
{
    QWidget* previous = nullptr;
    for (const quellary::ControlDescription& description : quellary::controlTable()) {
        QWidget* const current = control(description.role);
        // Tab stops are chained in table order: rows A, a label and B give setTabOrder(A, B), as a
        // skipped row leaves previous alone. A skipped control cannot be focused by mouse either
        // and gets no event filter.
        if (!description.tabStop) {
            current->setFocusPolicy(Qt::NoFocus);
            continue;
        }
        if (previous != nullptr)
            setTabOrder(previous, current);
        current->installEventFilter(this);
        previous = current;
    }
    // The open list takes the keys while it shows.
    ip->view()->installEventFilter(this);
    Memo1->setFocus();
    updateDefaultButton();
}

std::string TForm1::hostText()
{
    return quellary::toProgramText(ip->currentText());
}

std::vector<std::string> TForm1::serverList()
{
    return ip->programTextItems();
}

// Appends whatever it is given, duplicates and empty texts included, and reports success each
// time.
bool TForm1::appendServerListEntry(const std::string& text)
{
    ip->appendItem(quellary::fromProgramText(text));
    return true;
}

void TForm1::appendLog(const std::string& text)
{
    Memo1->appendLine(quellary::fromProgramText(text));
}

bool TForm1::controlHasFocus(quellary::ControlRole role)
{
    // The open list is a window of its own, which has the focus while it shows.
    if (role == quellary::ControlRole::HostBox && ip->isListOpen())
        return true;
    // focusWidget is the window's own record of its focused child, so the answer holds while
    // another window is active. The ancestor test counts a part of a control, such as the host
    // box's edit field, as the control.
    const QWidget* const focused = focusWidget();
    const QWidget* const wanted = control(role);
    return focused != nullptr && (focused == wanted || wanted->isAncestorOf(focused));
}

// Afterwards focusWidget is the window itself, so controlHasFocus is false for each control unless
// the host list is open.
void TForm1::focusWindow()
{
    setFocus(Qt::OtherFocusReason);
}

void TForm1::setStatusEnabled(bool enabled)
{
    Button1->setEnabled(enabled);
    // Enabling or disabling need not move the focus, so no focus event can be relied on to refresh
    // the border.
    updateDefaultButton();
}

bool TForm1::isStatusEnabled()
{
    return Button1->isEnabled();
}

void TForm1::clickButton(quellary::ControlRole button)
{
    // Roles that are not push buttons give null here and are ignored. click() does nothing on a
    // disabled button; otherwise it emits clicked and so reaches the core like a click of the
    // mouse.
    if (auto* const pushButton = qobject_cast<QPushButton*>(control(button)))
        pushButton->click();
}

bool TForm1::isHostListOpen()
{
    return ip->isListOpen();
}

void TForm1::closeHostList(bool pickHighlighted)
{
    ip->closeList(pickHighlighted);
}

std::optional<quellary::ScreenRect> TForm1::primaryScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    // The whole screen, including what panels or a taskbar cover; its origin need not be 0, 0 with
    // several screens.
    const QRect area = screen->geometry();
    return quellary::ScreenRect{area.x(), area.y(), area.width(), area.height()};
}

quellary::ScreenSize TForm1::outerSize()
{
    // The frame counts here, unlike in setFixedSize, which sets the client area alone.
    const QSize outer = frameGeometry().size();
    return {outer.width(), outer.height()};
}

void TForm1::moveWindow(quellary::ScreenPoint place)
{
    move(place.left, place.top);
}

// User input is handled too, so a click, key or close can call into the core again before this
// returns.
void TForm1::processPendingEvents()
{
    QCoreApplication::processEvents();
}

void TForm1::paintWhileWaiting()
{
    // Clicks and keys stay queued rather than being dropped; they are delivered by later event
    // processing that allows input.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::showErrorBox(const std::string& text)
{
    quellary::showError(this, text);
}

void TForm1::requestClose()
{
    // close() sends a closeEvent, so this request too is put to closeRequested and can be turned
    // down.
    close();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The open list's own keys are taken at the shortcut check too: the list would close there
    // already, and the key press would then go on to the window.
    const bool key = event->type() == QEvent::KeyPress ||
        (event->type() == QEvent::ShortcutOverride && watched == ip->view());
    // key is tested first because only then is the event known to be a QKeyEvent, which the cast
    // requires.
    if (key && isEnterOrEscape(static_cast<const QKeyEvent&>(*event))) {
        event->accept();
        // A press in the open list arrives twice, as ShortcutOverride and then as KeyPress; acting
        // on the second alone makes it count once.
        if (event->type() == QEvent::KeyPress) {
            const auto& press = static_cast<const QKeyEvent&>(*event);
            m_core->pressEnterOrEscape(tableKeyOf(press), quellary::keyModifiersOf(press));
        }
        // True ends the event here, so neither the focused control nor the list handles Enter or
        // Esc by itself.
        return true;
    }
    // Only observed: the event still goes on to the control.
    if (event->type() == QEvent::FocusIn)
        updateDefaultButton();
    return QWidget::eventFilter(watched, event);
}

// Takes Enter and Esc when the window itself has the focus; for the tab stops and the open list
// the event filter has already taken them.
void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (isEnterOrEscape(*event)) {
        m_core->pressEnterOrEscape(tableKeyOf(*event), quellary::keyModifiersOf(*event));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    updateDefaultButton();
}

void TForm1::updateDefaultButton()
{
    // Focus and enabling code can call this before the constructor has stored the core, when there
    // is nothing to ask.
    if (m_core == nullptr)
        return;
    const quellary::DefaultButton button = m_core->defaultButton();
    // This window is no QDialog, so setDefault affects only the drawing; Enter still goes through
    // pressEnterOrEscape. With None, both borders go.
    Button3->setDefault(button == quellary::DefaultButton::Close);
    Button1->setDefault(button == quellary::DefaultButton::Status);
}

void TForm1::showEvent(QShowEvent* event)
{
    // The core is told before the base class handles the event.
    m_core->showing();
    QWidget::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A run in progress finishes first, with the window showing; the close follows it.
    if (m_core->closeRequested())
        event->accept();
    else
        event->ignore();
}
