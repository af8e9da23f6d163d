// quellary: tells whether a Lineage II server host is up.

#include "app/application_setup.h"
#include "app/error_box.h"
#include "app/program_icon.h"
#include "app/unit1.h"
#include "app/version.h"
#include "serverlist/file_size_signal.h"
#include "serverlist/path_text.h"
#include "serverlist/settings_path.h"

#include <QApplication>

#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

// The answer to --version or --help, given without a display, so that scripts can ask; none for
// anything else, which goes to the window (and Qt's own options).
std::optional<std::string> answerWithoutWindow(int argc, char** argv)
{
    if (argc != 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--version") == 0)
        return std::string("quellary ") + quellary::kFileVersion + "\n";
    if (std::strcmp(argv[1], "--help") != 0)
        return std::nullopt;
    std::string help = "Usage: quellary [--version | --help]\n"
                       "Opens the Quellary window, which tells whether a Lineage II server host is up.\n";
    try {
        help += "The hosts checked are kept in " + quellary::pathText(quellary::settingsFilePath()) + ".\n";
    } catch (const std::exception&) {
        // The window tells when it starts.
    }
    return help;
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto answer = answerWithoutWindow(argc, argv)) {
        std::cout << *answer << std::flush;
        return std::cout ? 0 : 1;
    }
    quellary::ignoreFileSizeSignal();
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
