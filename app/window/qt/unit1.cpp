#include "app/window/qt/unit1.h"

#include "app/window/centring.h"
#include "app/window/keyboard_table.h"
#include "app/window/qt/caption_label.h"
#include "app/window/qt/error_box.h"
#include "app/window/qt/host_box.h"
#include "app/window/qt/key_modifiers.h"
#include "app/window/qt/log_view.h"
#include "app/window/qt/program_text.h"
#include "app/window/qt/window_font.h"
#include "app/window/window_layout.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

void place(QWidget& control, const quellary::ControlPlace& place)
{
    control.setGeometry(place.left, place.top, place.width, place.height);
}

bool isEnterOrEscape(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape;
}

} // namespace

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
    setTabOrderAndKeys();

    quellary::WindowFace& face = *this;
    m_core = std::make_unique<quellary::WindowCore>(face, std::move(settings));
    TCP = &m_core->connection();
    m_core->formCreate();
}

TForm1::~TForm1() = default;

void TForm1::createControls()
{
    Memo1 = new quellary::LogView(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    place(*Memo1, quellary::kLogPlace);

    Button1 = new QPushButton(QString::fromLatin1(quellary::kStatusCaption), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    place(*Button1, quellary::kStatusPlace);
    connect(Button1, &QPushButton::clicked, this, [this] { m_core->statusClicked(); });

    Button3 = new QPushButton(QString::fromLatin1(quellary::kCloseCaption), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    place(*Button3, quellary::kClosePlace);
    connect(Button3, &QPushButton::clicked, this, [this] { m_core->closeClicked(); });

    Label1 = new quellary::CaptionLabel(QString::fromLatin1(quellary::kLabelCaption), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(*Label1, quellary::kLabelPlace);

    ip = new quellary::HostBox(this);
    ip->setObjectName(QStringLiteral("ip"));
    place(*ip, quellary::kHostBoxPlace);
    ip->setEditText(QString::fromLatin1(quellary::kInitialHostText));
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

std::string TForm1::hostText()
{
    return quellary::toProgramText(ip->currentText());
}

std::vector<std::string> TForm1::serverList()
{
    return ip->programTextItems();
}

bool TForm1::appendServerListEntry(const std::string& text)
{
    ip->appendItem(quellary::fromProgramText(text));
    return true;
}

void TForm1::appendLog(const std::string& text)
{
    Memo1->appendLine(quellary::fromProgramText(text));
}

quellary::FocusTarget TForm1::focus()
{
    return focusTargetOf(focusWidget());
}

void TForm1::focusWindow()
{
    setFocus(Qt::OtherFocusReason);
}

void TForm1::setStatusEnabled(bool enabled)
{
    Button1->setEnabled(enabled);
    updateDefaultButton();
}

void TForm1::processPendingEvents()
{
    QCoreApplication::processEvents();
}

void TForm1::paintWhileWaiting()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::showErrorBox(const std::string& text)
{
    quellary::showError(this, text);
}

void TForm1::requestClose()
{
    close();
}

quellary::FocusTarget TForm1::focusTargetOf(const QObject* object) const
{
    using quellary::FocusTarget;
    if (object == Memo1)
        return FocusTarget::Log;
    if (object == Button1)
        return FocusTarget::Status;
    if (object == Button3)
        return FocusTarget::Close;
    if (object == ip || (object != nullptr && object->parent() == ip))
        return FocusTarget::HostBox;
    return FocusTarget::Window;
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
    const quellary::TableKey tableKey =
        key.key() == Qt::Key_Escape ? quellary::TableKey::Escape : quellary::TableKey::Enter;
    const bool listOpen = watched == ip && ip->isListOpen();
    switch (quellary::enterOrEscapeAction(focusTargetOf(watched), listOpen, tableKey,
                                          quellary::keyModifiersOf(key), Button1->isEnabled())) {
    case quellary::KeyAction::Nothing:
        break;
    case quellary::KeyAction::ClickStatus:
        Button1->click();
        break;
    case quellary::KeyAction::ClickClose:
        Button3->click();
        break;
    case quellary::KeyAction::CloseList:
        ip->hidePopup();
        break;
    }
}

void TForm1::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    updateDefaultButton();
}

void TForm1::updateDefaultButton()
{
    const quellary::DefaultButton button =
        quellary::defaultButtonFor(focusTargetOf(focusWidget()), Button1->isEnabled());
    Button3->setDefault(button == quellary::DefaultButton::Close);
    Button1->setDefault(button == quellary::DefaultButton::Status);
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
    const quellary::ScreenPoint corner =
        quellary::centredOn({area.x(), area.y(), area.width(), area.height()}, outer.width(), outer.height());
    move(corner.left, corner.top);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A run in progress finishes first, with the window showing; the close follows it.
    if (m_core->closeRequested())
        event->accept();
    else
        event->ignore();
}
