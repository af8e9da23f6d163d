// quellary_bare_window: the bare Qt window as a program of its own, the yardstick for the time
// from starting quellary to its window showing (scripts/bench). It shows the window and waits.

#include "bench/bare_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    quellary::bench::BareWindow window;
    window.show();
    return QApplication::exec();
}
