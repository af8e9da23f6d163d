// The program icon: every size drawn for it, pixel for pixel the PNG images it is rendered as, given
// to the application right after the window's first paint and not before.

#include "app/window/qt/program_icon.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QColorSpace>
#include <QTest>

#include <algorithm>

class WindowIconTest : public QObject {
    Q_OBJECT

private slots:
    void givenRightAfterFirstPaint();
    void everySize();
    void pixelsAreThePngImages_data();
    void pixelsAreThePngImages();
};

namespace {

const QList<int> kSizes{16, 24, 32, 48, 64, 128, 256};

// Notes whether the application had an icon when a window was first painted.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget& window) { window.installEventFilter(this); }

    bool painted = false;
    bool iconAtFirstPaint = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            iconAtFirstPaint = !QApplication::windowIcon().isNull();
        }
        return false;
    }
};

} // namespace

void WindowIconTest::givenRightAfterFirstPaint()
{
    QVERIFY(QApplication::windowIcon().isNull());
    QWidget window;
    window.resize(200, 100);
    const FirstPaintWatch watch(window);

    quellary::giveProgramIconAfterFirstPaint(window);
    QCoreApplication::processEvents();
    QVERIFY(QApplication::windowIcon().isNull());
    window.show();

    QTRY_VERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(watch.painted);
    QVERIFY(!watch.iconAtFirstPaint);
    QCOMPARE(QApplication::windowIcon().cacheKey(), quellary::programIcon().cacheKey());
    QCOMPARE(window.windowIcon().cacheKey(), quellary::programIcon().cacheKey());
}

void WindowIconTest::everySize()
{
    QList<QSize> expected;
    for (const int size : kSizes)
        expected << QSize(size, size);
    QList<QSize> sizes = quellary::programIcon().availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(sizes, expected);
}

void WindowIconTest::pixelsAreThePngImages_data()
{
    QTest::addColumn<int>("size");
    for (const int size : kSizes)
        QTest::addRow("%d", size) << size;
}

void WindowIconTest::pixelsAreThePngImages()
{
    QFETCH(int, size);

    const QImage png(QStringLiteral(QUELLARY_ICON_DIR "/quellary-%1.png").arg(size));
    QCOMPARE(png.size(), QSize(size, size));
    const QImage shown = quellary::programIcon().pixmap(QSize(size, size)).toImage();
    QCOMPARE(shown.size(), QSize(size, size));
    // Compared premultiplied, the form a pixmap keeps them in; the PNG's sRGB tag aside (untagged
    // pixels are taken as sRGB).
    QImage expected = png.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    expected.setColorSpace(QColorSpace());
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

QTEST_MAIN(WindowIconTest)
#include "window_icon_test.moc"
