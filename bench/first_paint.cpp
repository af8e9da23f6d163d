#include "bench/first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace quellary::bench {
namespace {

// Notes paint events for one window and its controls, wherever the application sends them.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QWidget& window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (widget == &m_window || m_window.isAncestorOf(widget))
                m_painted = true;
        }
        return false;
    }

private:
    const QWidget& m_window;
    bool m_painted = false;
};

} // namespace

bool showAndWaitForFirstPaint(QWidget& window, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const PaintWatch watch(window);
    window.show();
    // One sync paints every control of the frame, so once a pass of the event loop has painted
    // anything, the whole first frame is done.
    const auto deadline = Clock::now() + limit;
    while (!watch.painted() && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return watch.painted();
}

} // namespace quellary::bench
