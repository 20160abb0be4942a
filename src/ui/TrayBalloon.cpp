/*
 * Builds one frameless tool-tip window and reuses it: each ShowAt replaces the texts, measures and
 * places the window, shows it and restarts the single timer that hides it. A click hides it
 * sooner. Neither way destroys the widget, so the next ShowAt finds its labels and layout ready.
 */
#include "ui/TrayBalloon.hpp"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>

namespace tw::ui {

namespace {

constexpr int kMaxTextWidth = 300;
constexpr int kIconSize = 32;
constexpr int kGap = 4; // between the balloon and the icon

} // namespace

TrayBalloon::TrayBalloon()
    : QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), title_(new QLabel(this)),
      text_(new QLabel(this)) {
    setObjectName(QStringLiteral("TrayBalloon"));
    // The balloon appears without taking the keyboard focus from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setAutoFillBackground(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(kIconSize, kIconSize));
    icon->setAlignment(Qt::AlignTop);
    for (QLabel* label : {title_, text_}) {
        label->setTextFormat(Qt::PlainText);
        label->setForegroundRole(QPalette::ToolTipText);
        label->setMaximumWidth(kMaxTextWidth);
    }
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    text_->setWordWrap(true);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setHorizontalSpacing(8);
    layout->addWidget(icon, 0, 0, 2, 1);
    layout->addWidget(title_, 0, 1);
    layout->addWidget(text_, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, &QWidget::hide);
}

void TrayBalloon::ShowAt(const QRect& icon, const QString& title, const QString& text, int timeoutMs) {
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
    text_->setText(text);
    // The placing below reads width() and height(), so the new texts must be measured first.
    adjustSize();
    // Above the icon where there is room on its screen, else below it; within the screen's sides.
    const QScreen* screen = QGuiApplication::screenAt(icon.center());
    // With no screen under the icon's centre, the area starts at the icon's top left: there is
    // then no room above, and the balloon goes below, level with the icon's left edge.
    const QRect area = screen ? screen->geometry() : QRect(icon.topLeft(), size());
    QPoint at(icon.center().x() - width() / 2, icon.top() - kGap - height());
    if (at.y() < area.top())
        at.setY(icon.bottom() + 1 + kGap);
    // The inner max keeps clamp's upper bound from falling under its lower one when the balloon is
    // wider than the screen. On a screen from 0 to 1919, a balloon 300 wide starts at 1620 at
    // most.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
    move(at);
    show();
    raise();
    timeout_.start(std::max(0, timeoutMs));
}

QString TrayBalloon::Title() const {
    return title_->text();
}

QString TrayBalloon::Text() const {
    return text_->text();
}

void TrayBalloon::mousePressEvent(QMouseEvent* event) {
    QFrame::mousePressEvent(event);
    timeout_.stop();
    hide();
}

} // namespace tw::ui
