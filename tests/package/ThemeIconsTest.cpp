// The theme icons installed by the package show the window's own icon: each PNG equals the window
// icon's drawing at its size, and the scalable SVG renders to the same picture.
#include "ui/Application.hpp"

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

namespace {

QImage Drawn(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    tw::ui::PaintApplicationIcon(painter, size);
    return image;
}

// The largest difference of one premultiplied colour or alpha channel between two images of one
// size (a PNG file holds colours not premultiplied, so the round trip may move a channel by one).
int LargestDifference(const QImage& first, const QImage& second) {
    const QImage a = first.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
    }
    return largest;
}

} // namespace

class ThemeIconsTest : public QObject {
    Q_OBJECT
private slots:
    void PngIsTheWindowIcon_data() {
        QTest::addColumn<int>("size");
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void PngIsTheWindowIcon() {
        QFETCH(int, size);
        const QImage png(QStringLiteral(TW_ICON_DIR "/ticketwatch-%1.png").arg(size));
        QCOMPARE(png.size(), QSize(size, size));
        QCOMPARE_LE(LargestDifference(png, Drawn(size)), 1);
    }
    void SvgDrawsTheSamePicture() {
        QSvgRenderer svg(QStringLiteral(TW_ICON_DIR "/ticketwatch.svg"));
        QVERIFY(svg.isValid());
        constexpr int kSize = 256;
        QImage rendered(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
        rendered.fill(Qt::transparent);
        {
            QPainter painter(&rendered);
            svg.render(&painter);
        }
        // Anti-aliased edges may differ by a few steps; a missing or moved part differs by far more.
        QCOMPARE_LE(LargestDifference(rendered, Drawn(kSize)), 16);
    }
};

QTEST_MAIN(ThemeIconsTest)
#include "ThemeIconsTest.moc"
