/*
 * Supplies the program's title, window font, icon, centred position and Qt's Chinese texts. The
 * two message functions only convert between QString and UTF-16 and leave the rules to the window
 * code. The icon is drawn, not loaded: ApplicationIcon has DrawIcon make one pixmap per size, and
 * that calls PaintApplicationIcon, which scales its shape by the size. Qt's application object
 * must exist before the font and icon functions are called.
 */
#include "ui/Application.hpp"

#include "window/WindowLogic.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTranslator>

namespace tw::ui {

QString ApplicationTitle(const QString& programFilePath) {
    QString name = QFileInfo(programFilePath).fileName();
    // Cuts at the first dot, not the last: TICKET.V2.EXE gives "Ticket". A name that starts with a
    // dot becomes empty.
    if (const auto dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    // The first character stays as the file name has it; the rest is lower-cased.
    return name.left(1) + name.mid(1).toLower();
}

QString ErrorReportText(const QString& message) {
    return QString::fromStdU16String(window::ErrorReportText(message.toStdU16String()));
}

QString LimitBytes(const QString& text, const CodePage& codePage, std::size_t maxBytes) {
    return QString::fromStdU16String(window::LimitBytes(text.toStdU16String(), codePage, maxBytes));
}

bool InstallQtChineseTexts(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // installTranslator takes no ownership; the parent 'app' keeps the translator alive while it
    // is in use.
    return QCoreApplication::installTranslator(translator);
}

QPoint CentredTopLeft(const QRect& available, const QSize& frameSize) {
    // An 800x600 frame in a 1920x1040 area at (0, 0) goes to (560, 220); a frame larger than the
    // area starts outside it.
    return available.topLeft() +
           QPoint((available.width() - frameSize.width()) / 2, (available.height() - frameSize.height()) / 2);
}

QFont WindowFont() {
    const QStringList families = QFontDatabase::families();
    QString family;
    // In order of preference: the first installed family wins.
    for (const QString& wanted :
         {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"),
          QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")}) {
        if (families.contains(wanted)) {
            family = wanted;
            break;
        }
    }
    // Falls back to the first family Qt lists for simplified Chinese; with none, the default
    // family stays.
    if (family.isEmpty()) {
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        if (!chinese.isEmpty())
            family = chinese.front();
    }
    QFont font;
    if (!family.isEmpty())
        font.setFamilies({family});
    font.setPixelSize(12);
    return font;
}

// A train ticket: a rounded card with a punched edge and a dashed tear line.
void PaintApplicationIcon(QPainter& painter, qreal size) {
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QRectF card(s * 0.06, s * 0.2, s * 0.88, s * 0.6);
    QPainterPath ticket;
    ticket.addRoundedRect(card, s * 0.08, s * 0.08);
    QPainterPath notches;
    const qreal r = s * 0.09;
    // Centred on the card's edges, so only the inner half of each circle cuts into it.
    notches.addEllipse(QPointF(card.left() + card.width() * 0.68, card.top()), r, r);
    notches.addEllipse(QPointF(card.left() + card.width() * 0.68, card.bottom()), r, r);
    ticket = ticket.subtracted(notches);
    painter.fillPath(ticket, QColor(0xd9, 0x3a, 0x2b));
    // The floor of 1 matters for small icons: 16 / 32 would give half a pixel.
    painter.setPen(QPen(QColor(0x7a, 0x16, 0x0e), std::max(1.0, s / 32)));
    painter.drawPath(ticket);
    painter.setPen(QPen(Qt::white, std::max(1.0, s / 24), Qt::DashLine));
    const qreal x = card.left() + card.width() * 0.68;
    // Runs between the inner ends of the notches: at size 100, from y = 29 to y = 71.
    painter.drawLine(QPointF(x, card.top() + r), QPointF(x, card.bottom() - r));
    painter.setPen(QPen(Qt::white, std::max(1.0, s / 14), Qt::SolidLine, Qt::RoundCap));
    const qreal left = card.left() + card.width() * 0.14;
    const qreal right = card.left() + card.width() * 0.54;
    painter.drawLine(QPointF(left, card.top() + card.height() * 0.35),
                     QPointF(right, card.top() + card.height() * 0.35));
    painter.drawLine(QPointF(left, card.top() + card.height() * 0.65),
                     QPointF(right * 0.85, card.top() + card.height() * 0.65));
}

namespace {

QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's pixels are undefined, and the ticket leaves the corners and notches
    // unpainted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    PaintApplicationIcon(painter, size);
    return pixmap;
}

} // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    // Each size is drawn afresh, so the minimum line widths apply to it, which scaling one picture
    // would lose.
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

} // namespace tw::ui
