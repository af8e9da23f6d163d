// quellary.exe: tells whether a Lineage II server host is up. The window on Windows, made of
// the system's own controls.

#include "app/window/error_text.h"
#include "app/window/window_layout.h"
#include "app/window/win32/application_window.h"
#include "app/window/win32/error_box.h"
#include "app/window/win32/message_pump.h"
#include "app/window/win32/unit1.h"
#include "serverlist/settings_path.h"

#include <exception>
#include <memory>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    try {
        quellary::WindowSettings settings;
        settings.settingsFile = quellary::settingsFilePath();
        // The application title is the text of the taskbar entry.
        quellary::win32::ApplicationWindow application(instance, quellary::kWindowTitle);
        TForm1 Form1(instance, application.handle(), std::move(settings));
        application.setMainWindow(Form1.handle());
        Form1.show();
        application.show();
        return quellary::win32::runMessageLoop(Form1);
    } catch (const std::exception& error) {
        quellary::win32::showErrorBox(nullptr, quellary::errorBoxText(error.what()));
        return 1;
    }
}
