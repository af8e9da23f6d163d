// quellary: tells whether a Lineage II server host is up.

#include "app/window/qt/application_setup.h"
#include "app/window/qt/display_check.h"
#include "app/window/qt/error_box.h"
#include "app/window/qt/program_icon.h"
#include "app/window/qt/unit1.h"
#include "serverlist/file_size_signal.h"
#include "serverlist/settings_path.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

QtMessageHandler g_usualMessageHandler = nullptr;

// While the application object starts: Qt ends the program with an abort (and a core dump) when
// its platform cannot open the display; the program says why instead and exits with 1.
void failWithoutAbort(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        g_usualMessageHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", quellary::unusableDisplayMessage().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    const auto environment = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    if (const auto message = quellary::missingDisplayMessage(environment, arguments)) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return 1;
    }

    quellary::ignoreFileSizeSignal();
    g_usualMessageHandler = qInstallMessageHandler(failWithoutAbort);
    QApplication application(argc, argv);
    qInstallMessageHandler(g_usualMessageHandler);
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
