#include "app/unit1.h"

#include "app/handler_errors.h"
#include "app/host_box.h"
#include "app/log_view.h"
#include "app/window_font.h"
#include "check/tcp_client.h"
#include "serverlist/server_list_file.h"
#include "text/code_page.h"
#include "text/letter_case.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

constexpr int kClientWidth = 445;
constexpr int kClientHeight = 285;
const char* const kInitialHostText = "<ip here>";

bool isEnterOrEscape(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape;
}

// Enter and Esc act only when no Shift, Ctrl or Alt is held (the keypad flag does not count).
bool withoutModifiers(const QKeyEvent& key)
{
    return !(key.modifiers() &
             (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Entries, host texts and log lines pass through QString without losing a byte, so that an
// entry loaded from a file in another code page is probed and saved as it was loaded; bytes the
// code page has no character for show as stand-ins.
QString fromProgramText(const std::string& text)
{
    return QString::fromStdU16String(quellary::utf16KeepingBytes(text));
}

std::string toProgramText(const QString& text)
{
    return quellary::programTextKeepingBytes(text.toStdU16String());
}

} // namespace

TForm1::TForm1(quellary::WindowSettings settings, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                  Qt::MSWindowsFixedSizeDialogHint)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quellary"));
    setFont(quellary::windowFont());
    setFixedSize(kClientWidth, kClientHeight);
    createControls();
    setTabOrderAndKeys();

    quellary::TcpClientOptions tcpOptions = m_settings.tcp;
    // The window keeps painting while a run waits for the network; keys and clicks stay queued
    // until the run's next fixed point processes them.
    tcpOptions.whileWaiting = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    TCP = std::make_unique<quellary::TcpClient>(std::move(tcpOptions));

    quellary::runHandler(this, [this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::createControls()
{
    Memo1 = new quellary::LogView(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(10, 10, 426, 241);

    Button1 = new QPushButton(QStringLiteral("Status"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(255, 255, 101, 25);
    connect(Button1, &QPushButton::clicked, this, [this] {
        quellary::runHandler(this, [this] { Button1Click(); });
        closeIfAskedDuringRun();
    });

    Button3 = new QPushButton(QStringLiteral("Close"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(360, 255, 75, 25);
    connect(Button3, &QPushButton::clicked, this,
            [this] { quellary::runHandler(this, [this] { Button3Click(); }); });

    Label1 = new QLabel(QStringLiteral("Server IP address"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(10, 260, 84, 13);
    quellary::fitCaption(*Label1);

    ip = new quellary::HostBox(this);
    ip->setObjectName(QStringLiteral("ip"));
    ip->setGeometry(105, 257, 145, 21);
    ip->setEditText(QString::fromLatin1(kInitialHostText));
}

void TForm1::setTabOrderAndKeys()
{
    setTabOrder(Memo1, Button1);
    setTabOrder(Button1, Button3);
    setTabOrder(Button3, ip);
    for (QWidget* control : {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Button1),
                             static_cast<QWidget*>(Button3), static_cast<QWidget*>(ip)})
        control->installEventFilter(this);
    Memo1->setFocus();
    updateDefaultButton();
}

void TForm1::FormCreate()
{
    // The host box is still empty here and the load drops repeats, so every entry is appended
    // without a look-up, which stays linear for a long hand-edited file.
    for (const std::string& entry : quellary::loadServerList(m_settings.settingsFile))
        appendToServerList(entry);
}

void TForm1::Button1Click()
{
    m_runInProgress = true;
    const auto runEnded = qScopeGuard([this] { m_runInProgress = false; });
    quellary::runStatusCheck(*this, *TCP);
}

void TForm1::Button3Click()
{
    close();
}

std::string TForm1::hostText()
{
    return toProgramText(ip->currentText());
}

bool TForm1::serverListContains(const std::string& text)
{
    for (int i = 0; i < ip->count(); ++i) {
        if (quellary::equalsIgnoringCase(toProgramText(ip->itemText(i)), text))
            return true;
    }
    return false;
}

void TForm1::appendToServerList(const std::string& text)
{
    try {
        ip->appendItem(fromProgramText(text));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Unable to insert a line");
    }
}

void TForm1::appendLog(const std::string& text)
{
    Memo1->appendLine(fromProgramText(text));
}

void TForm1::setStatusEnabled(bool enabled)
{
    // Left to itself the focus would move on to Close; it goes to the window instead.
    if (!enabled && focusWidget() == Button1)
        setFocus(Qt::OtherFocusReason);
    Button1->setEnabled(enabled);
    updateDefaultButton();
}

void TForm1::processPendingEvents()
{
    QCoreApplication::processEvents();
}

void TForm1::saveServerList()
{
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(ip->count()));
    for (int i = 0; i < ip->count(); ++i)
        entries.push_back(toProgramText(ip->itemText(i)));
    quellary::saveServerList(m_settings.settingsFile, entries);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (isEnterOrEscape(key)) {
            handleEnterOrEscape(watched, key);
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        updateDefaultButton();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (isEnterOrEscape(*event)) {
        handleEnterOrEscape(this, *event);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::handleEnterOrEscape(QObject* watched, const QKeyEvent& key)
{
    if (!withoutModifiers(key) || watched == Memo1)
        return;
    if (watched == ip && ip->isListOpen()) {
        ip->hidePopup();
        return;
    }
    if (key.key() == Qt::Key_Escape || watched == Button3)
        clickClose();
    else
        clickStatus();
}

void TForm1::clickStatus()
{
    // click() does nothing while Status is disabled.
    Button1->click();
}

void TForm1::clickClose()
{
    Button3->click();
}

void TForm1::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    updateDefaultButton();
}

void TForm1::updateDefaultButton()
{
    const QWidget* focus = focusWidget();
    const bool closeWouldClick = focus == Button3;
    const bool statusWouldClick = !closeWouldClick && focus != Memo1 && Button1->isEnabled();
    Button3->setDefault(closeWouldClick);
    Button1->setDefault(statusWouldClick);
}

void TForm1::showEvent(QShowEvent* event)
{
    if (!m_shownBefore) {
        m_shownBefore = true;
        centreOnPrimaryScreen();
    }
    QWidget::showEvent(event);
}

void TForm1::centreOnPrimaryScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size();
    move(area.x() + std::max(0, (area.width() - outer.width()) / 2),
         area.y() + std::max(0, (area.height() - outer.height()) / 2));
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A run in progress finishes first, with the window showing; the close follows it.
    if (m_runInProgress) {
        m_closeAskedDuringRun = true;
        event->ignore();
        return;
    }
    event->accept();
}

void TForm1::closeIfAskedDuringRun()
{
    if (m_closeAskedDuringRun && !m_runInProgress) {
        m_closeAskedDuringRun = false;
        close();
    }
}
