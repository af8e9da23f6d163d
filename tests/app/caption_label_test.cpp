// The label's caption: drawn as it is when it fits, else narrowed to the label's width, just
// enough, for every width from well below the caption's to above it. Read off the drawn pixels.

#include "app/window/qt/caption_label.h"
#include "app/window/qt/window_font.h"

#include <QImage>
#include <QTest>

#include <cmath>
#include <optional>
#include <vector>

class CaptionLabelTest : public QObject {
    Q_OBJECT

private slots:
    void drawnToFitJustEnough_data();
    void drawnToFitJustEnough();
};

namespace {

constexpr int kHeight = 13;

// What label draws of its caption, on white.
QImage drawn(QLabel& label)
{
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

struct Ink {
    int left;
    int right;
};

// The first and last columns with any pixel drawn on them.
std::optional<Ink> inkOf(const QImage& image)
{
    std::optional<Ink> ink;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                ink = Ink{ink ? ink->left : x, x};
                break;
            }
        }
    }
    return ink;
}

// How dark each column is, summed over the rows.
std::vector<double> columnDarkness(const QImage& image)
{
    std::vector<double> darkness(static_cast<std::size_t>(image.width()), 0.0);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            darkness[static_cast<std::size_t>(x)] += 255 - qGray(image.pixel(x, y));
    return darkness;
}

// How far drawn is from the plain caption squeezed to the same width as an image: 0 when the
// columns are equally dark, near 1 when they have nothing in common.
double differenceFromSqueezed(const QImage& drawn, const QImage& plain, int naturalWidth)
{
    const QImage squeezed = plain.copy(0, 0, naturalWidth, plain.height())
                                .scaled(drawn.width(), drawn.height(), Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation);
    const auto a = columnDarkness(drawn);
    const auto b = columnDarkness(squeezed);
    double apart = 0;
    double total = 0;
    for (std::size_t x = 0; x < a.size(); ++x) {
        apart += std::abs(a[x] - b[x]);
        total += a[x] + b[x];
    }
    return total > 0 ? apart / total : 1.0;
}

void prepare(QLabel& label, int width)
{
    label.setFont(quellary::windowFont());
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setGeometry(0, 0, width, kHeight);
}

} // namespace

void CaptionLabelTest::drawnToFitJustEnough_data()
{
    QTest::addColumn<QString>("caption");

    QTest::newRow("the window's label") << QStringLiteral("Server IP address");
    QTest::newRow("one wide letter") << QStringLiteral("W");
    QTest::newRow("short word") << QStringLiteral("Close");
    QTest::newRow("long caption") << QStringLiteral("Lineage II login server host name or address");
}

void CaptionLabelTest::drawnToFitJustEnough()
{
    QFETCH(QString, caption);

    // The caption as a plain label draws it with room to spare.
    QLabel plain(caption);
    const int natural = QFontMetrics(quellary::windowFont()).horizontalAdvance(caption);
    prepare(plain, natural + 20);
    const QImage plainImage = drawn(plain);
    const auto naturalInk = inkOf(plainImage);
    QVERIFY(naturalInk);

    for (int width = natural * 2 / 5; width <= natural + 2; ++width) {
        const QString context = QStringLiteral("%1 px for a caption of %2 px").arg(width).arg(natural);
        quellary::CaptionLabel label(caption);
        prepare(label, width);
        const QImage image = drawn(label);
        if (width >= natural) {
            QLabel same(caption);
            prepare(same, width);
            QVERIFY2(image == drawn(same), qPrintable(context + ": not drawn as a plain label draws it"));
            continue;
        }
        const auto ink = inkOf(image);
        QVERIFY2(ink, qPrintable(context + ": nothing drawn"));
        // Narrowed in proportion: it starts where the plain caption starts, ends inside the label,
        // and is not narrowed more than it needs (a pixel either way for the drawing's rounding).
        const double narrowing = double(width) / natural;
        const double expectedRight = naturalInk->left + (naturalInk->right + 1 - naturalInk->left) * narrowing;
        QVERIFY2(qAbs(ink->left - naturalInk->left) <= 1, qPrintable(context + ": starts elsewhere"));
        QVERIFY2(ink->right < width, qPrintable(context + ": cut off at the right"));
        QVERIFY2(qAbs(ink->right + 1 - expectedRight) <= 1.5,
                 qPrintable(context + QStringLiteral(": ends at %1, not near %2").arg(ink->right + 1).arg(expectedRight)));
        // The whole caption, narrowed evenly: not cut off, nor squeezed at one end only.
        const double difference = differenceFromSqueezed(image, plainImage, natural);
        QVERIFY2(difference < 0.2, qPrintable(context + QStringLiteral(": %1 apart from the squeezed caption").arg(difference)));
    }
}

QTEST_MAIN(CaptionLabelTest)
#include "caption_label_test.moc"
