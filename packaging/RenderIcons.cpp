// Build-time tool: writes the application icon for the desktop's icon theme, drawn by the same code
// as the window's icon: ticketwatch-<N>.png for each size N and the scalable ticketwatch.svg.
// Usage: render-icons OUTPUT_FOLDER
#include "ui/Application.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kScalableSize = 256; // the picture's own coordinates in the scalable file

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("Usage: render-icons OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    for (const int size : kSizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            tw::ui::PaintApplicationIcon(painter, size);
        }
        const QString file = out.filePath(QStringLiteral("ticketwatch-%1.png").arg(size));
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "render-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    QSvgGenerator svg;
    svg.setFileName(out.filePath(QStringLiteral("ticketwatch.svg")));
    svg.setSize(QSize(kScalableSize, kScalableSize));
    svg.setViewBox(QRect(0, 0, kScalableSize, kScalableSize));
    svg.setTitle(QStringLiteral("Ticketwatch"));
    svg.setDescription(QStringLiteral("A train ticket"));
    QPainter painter;
    if (!painter.begin(&svg))
        return 1;
    tw::ui::PaintApplicationIcon(painter, kScalableSize);
    return painter.end() ? 0 : 1;
}
