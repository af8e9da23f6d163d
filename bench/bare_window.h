#pragma once

#include <QWidget>

namespace quellary::bench {

// The yardstick for the program's window: a plain Qt window with the same kinds of controls at
// the same places and nothing else (no settings file, no TCP client, no key handling).
class BareWindow : public QWidget {
public:
    BareWindow();
};

} // namespace quellary::bench
