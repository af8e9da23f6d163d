#pragma once

#include <QObject>

#include <chrono>

class QWidget;

namespace quellary::bench {

// Shows a new top-level window and waits until its first frame has been painted: the first
// sync that delivers paint events to the window or its controls. Bounded by limit; false when
// nothing was painted by then.
bool showAndWaitForFirstPaint(QWidget& window, std::chrono::milliseconds limit);

} // namespace quellary::bench
