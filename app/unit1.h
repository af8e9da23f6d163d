#pragma once

#include "app/window/window_settings.h"
#include "check/status_run.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace quellary {
class HostBox;
class LogView;
class TcpClient;
} // namespace quellary

// The main window: the log, the host box whose items are the server list, Status and Close. It
// hosts the status check runs that Status starts.
class TForm1 : public QWidget, private quellary::RunHost {
    Q_OBJECT

public:
    explicit TForm1(quellary::WindowSettings settings, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls and components, in the order the window declares them.
    quellary::LogView* Memo1 = nullptr;
    std::unique_ptr<quellary::TcpClient> TCP;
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
    void FormCreate();
    void Button1Click();
    void Button3Click();

    // RunHost: what a status check run needs from the window.
    std::string hostText() override;
    bool serverListContains(const std::string& text) override;
    void appendToServerList(const std::string& text) override;
    void appendLog(const std::string& text) override;
    void setStatusEnabled(bool enabled) override;
    void processPendingEvents() override;
    void saveServerList() override;

    void createControls();
    void setTabOrderAndKeys();
    // Enter and Esc as the window's keyboard table says, for the control that has the focus.
    void handleEnterOrEscape(QObject* watched, const QKeyEvent& key);
    void clickStatus();
    void clickClose();
    // Draws the default-button border on the button that Enter would click now.
    void updateDefaultButton();
    void closeIfAskedDuringRun();
    void centreOnPrimaryScreen();

    quellary::WindowSettings m_settings;
    bool m_runInProgress = false;
    bool m_closeAskedDuringRun = false;
    bool m_shownBefore = false;
};
