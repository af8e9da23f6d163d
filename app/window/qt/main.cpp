// quellary: tells whether a Lineage II server host is up.

#include "app/window/qt/application_setup.h"
#include "app/window/qt/error_box.h"
#include "app/window/qt/program_icon.h"
#include "app/window/qt/unit1.h"
#include "serverlist/file_size_signal.h"
#include "serverlist/settings_path.h"

#include <QApplication>

#include <exception>
#include <memory>

int main(int argc, char** argv)
{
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
