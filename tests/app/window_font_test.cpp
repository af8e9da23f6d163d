// The label's caption narrowed just enough to fit, for every width from "nothing fits" to "fits as
// it is".

#include "app/window/qt/window_font.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

class WindowFontTest : public QObject {
    Q_OBJECT

private slots:
    void fitCaptionNarrowsJustEnough_data();
    void fitCaptionNarrowsJustEnough();
};

namespace {

// The lowest stretch, in percent, accepted from fitCaption. A caption may still be too wide at
// this value.
constexpr int kNarrowest = 60;

// The font is taken by value, so the stretch is set on a copy and the caller's font stays as it
// was.
int advanceAt(QFont font, int stretch, const QString& caption)
{
    font.setStretch(stretch);
    return QFontMetrics(font).horizontalAdvance(caption);
}

} // namespace

void WindowFontTest::fitCaptionNarrowsJustEnough_data()
{
    QTest::addColumn<QString>("caption");

    QTest::newRow("the window's label") << QStringLiteral("Server IP address");
    QTest::newRow("one wide letter") << QStringLiteral("W");
    QTest::newRow("short word") << QStringLiteral("Close");
    QTest::newRow("long caption") << QStringLiteral("Lineage II login server host name or address");
}

void WindowFontTest::fitCaptionNarrowsJustEnough()
{
    QFETCH(QString, caption);

    const QFont font = quellary::windowFont();
    const int narrowest = advanceAt(font, kNarrowest, caption);
    const int widest = advanceAt(font, QFont::Unstretched, caption);
    // With a font that ignores stretch both widths would be equal, and there would be no widths
    // between them to test.
    QVERIFY(narrowest < widest);
    // Runs from two pixels too narrow for even the lowest stretch to one pixel more than the plain
    // caption needs. With advances of 50 and 80 pixels, the widths tried are 48 to 81.
    for (int width = narrowest - 2; width <= widest + 1; ++width) {
        QLabel label(caption);
        label.setFont(font);
        label.setGeometry(0, 0, width, 13);

        quellary::fitCaption(label);

        const int stretch = label.font().stretch();
        const auto fitsAt = [&](int tried) { return advanceAt(font, tried, caption) <= width; };
        const QString context = QStringLiteral("%1 px wide: stretch %2").arg(width).arg(stretch);
        if (QFontMetrics(font).horizontalAdvance(caption) <= width) {
            QVERIFY2(label.font() == font, qPrintable(context + ", changed though it fits"));
        } else {
            QVERIFY2(stretch >= kNarrowest && stretch < QFont::Unstretched, qPrintable(context));
            QVERIFY2(stretch == kNarrowest || fitsAt(stretch), qPrintable(context + " does not fit"));
            // One percent more must overflow. This holds at the lowest stretch as well: stopping
            // at 60 is wrong if 61 would still fit.
            QVERIFY2(!fitsAt(stretch + 1), qPrintable(context + ", but 1 % more fits too"));
        }
        // Only the stretch may differ; a smaller or substituted font would also fit, but does not
        // count.
        QCOMPARE(label.font().family(), font.family());
        QCOMPARE(label.font().pixelSize(), font.pixelSize());
    }
}

QTEST_MAIN(WindowFontTest)
#include "window_font_test.moc"
