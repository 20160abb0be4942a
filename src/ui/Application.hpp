#pragma once
// Program-wide pieces of the window layer: the application title, the text of the default error
// report, the window font and the application icon.
#include "text/CodePage.hpp"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

class QCoreApplication;

namespace tw::ui {

// The program file's name without its directory and without everything from its first "." on,
// the first character as it stands and the rest in small letters: "WATCHER.V2.EXE" gives "Watcher",
// "ticketwatch" gives "ticketwatch".
QString ApplicationTitle(const QString& programFilePath);

// The text the default error report shows for an error message: the message with "." appended
// when its last character sorts after ".".
QString ErrorReportText(const QString& message);

// The longest start of 'text' whose bytes in 'codePage' number at most 'maxBytes', cut between
// characters. The notification area takes the tip and the balloon texts with such limits.
QString LimitBytes(const QString& text, const CodePage& codePage, std::size_t maxBytes);

// The window's font: "宋体" where it exists, otherwise an installed Chinese family; characters
// 12 pixels high.
QFont WindowFont();

// Qt's own texts (the buttons of message boxes: 确定) in Chinese, as the rest of the window, from
// Qt's installed translations. Returns false when they are not installed; the texts stay English.
bool InstallQtChineseTexts(QCoreApplication& app);

// Where a window's frame of 'frameSize' goes to stand at the centre of 'available'.
QPoint CentredTopLeft(const QRect& available, const QSize& frameSize);

// The application icon, drawn by the program in the sizes the window and the tray ask for.
QIcon ApplicationIcon();

// Draws the icon's picture into the square from (0, 0) to (size, size) on 'painter'. The same
// drawing gives the installed theme icons.
void PaintApplicationIcon(QPainter& painter, qreal size);

} // namespace tw::ui
