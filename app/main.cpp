// quellary: tells whether a Lineage II server host is up.

#include "app/application_setup.h"
#include "app/error_box.h"
#include "app/program_icon.h"
#include "app/unit1.h"
#include "app/window/answer_without_window.h"
#include "serverlist/file_size_signal.h"
#include "serverlist/settings_path.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>

// Answers from the command line alone when it can, printing the text and returning 0, or 1 if the
// output cannot be flushed. Otherwise it prepares the Qt application, finds the settings file and
// runs the window until the event loop ends. Failure to find the settings path is shown to the
// user and ends the program with 1.
int main(int argc, char** argv)
{
    if (const auto answer = quellary::answerWithoutWindow({argv, argv + argc})) {
        std::fputs(answer->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    quellary::ignoreFileSizeSignal();
    // Widgets need an application object, so this comes before the error box and the form.
    QApplication application(argc, argv);
    quellary::setUpApplication();

    quellary::WindowSettings settings;
    try {
        settings.settingsFile = quellary::settingsFilePath();
    } catch (const std::exception& error) {
        quellary::showError(nullptr, error.what());
        return 1;
    }

    const auto Form1 = std::make_unique<TForm1>(std::move(settings));
    quellary::giveProgramIconAfterFirstPaint(*Form1);
    Form1->show();
    return QApplication::exec();
}
