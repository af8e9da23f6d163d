#pragma once

#include "app/window/window_core.h"
#include "app/window/window_face.h"
#include "app/window/window_settings.h"

#include <QWidget>

#include <memory>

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
    quellary::FocusTarget focus() override;
    void focusWindow() override;
    void setStatusEnabled(bool enabled) override;
    void processPendingEvents() override;
    void paintWhileWaiting() override;
    void showErrorBox(const std::string& text) override;
    void requestClose() override;

    void createControls();
    void setTabOrderAndKeys();
    // Which part of the window object is, for the keyboard table.
    quellary::FocusTarget focusTargetOf(const QObject* object) const;
    // Enter and Esc as the keyboard table says, pressed on watched.
    void handleEnterOrEscape(QObject* watched, const QKeyEvent& key);
    // Draws the default-button border on the button that Enter would click now.
    void updateDefaultButton();
    void centreOnPrimaryScreen();

    std::unique_ptr<quellary::WindowCore> m_core;
    bool m_shownBefore = false;
};
