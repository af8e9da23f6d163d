#pragma once

#include "app/window/window_core.h"
#include "app/window/window_face.h"
#include "app/window/window_settings.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace quellary {
class HostBox;
class LogView;
class ServerConnection;
} // namespace quellary

// The main window's Qt face: the log, the host box whose items are the server list, Status and
// Close. It makes the controls and forwards their events to WindowCore, which decides.
class TForm1 : public QWidget, private quellary::WindowFace {
    Q_OBJECT

public:
    explicit TForm1(quellary::WindowSettings settings, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls and components, in the order the window declares them.
    quellary::LogView* Memo1 = nullptr;
    quellary::ServerConnection* TCP = nullptr; // owned by the window's core
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* Label1 = nullptr;
    quellary::HostBox* ip = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // WindowFace: the controls as the window's core uses them.
    std::string hostText() override;
    std::vector<std::string> serverList() override;
    bool appendServerListEntry(const std::string& text) override;
    void appendLog(const std::string& text) override;
    bool controlHasFocus(quellary::ControlRole role) override;
    void focusWindow() override;
    void setStatusEnabled(bool enabled) override;
    bool isStatusEnabled() override;
    void clickButton(quellary::ControlRole button) override;
    bool isHostListOpen() override;
    void closeHostList(bool pickHighlighted) override;
    std::optional<quellary::ScreenRect> primaryScreen() override;
    quellary::ScreenSize outerSize() override;
    void moveWindow(quellary::ScreenPoint place) override;
    void processPendingEvents() override;
    void paintWhileWaiting() override;
    void showErrorBox(const std::string& text) override;
    void requestClose() override;

    // Makes the controls of the control table, in its order.
    void createControls();
    QWidget* makeControl(const quellary::ControlDescription& description);
    void setTabOrderAndKeys();
    QWidget* control(quellary::ControlRole role) const;
    // Draws the default-button border on the button that Enter would click now.
    void updateDefaultButton();

    std::unique_ptr<quellary::WindowCore> m_core;
};
