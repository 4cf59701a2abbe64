// Mouse, menu and closing of the main window.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTabBar>

#include "window/chalvex_dlg.h"
#include "window/context_menu.h"
#include "window/picture_widget.h"

namespace halvex {

namespace {

// Compares the whole set of held buttons, so left and right together give kOther, as does a left
// drag with Shift or Ctrl down. Alt is not looked at.
MouseButtons exactButtons(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) return MouseButtons::kOther;
    if (buttons == Qt::LeftButton) return MouseButtons::kExactlyLeft;
    if (buttons == Qt::RightButton) return MouseButtons::kExactlyRight;
    return MouseButtons::kOther;
}

}  // namespace

// geometry() is relative to the picture's parent, so this test and pictureCoordinates() hold only
// while that parent's origin is the dialog's own.
bool CHalvexDlg::isOnPicture(const QPoint& clientPoint) const {
    return picture_->geometry().contains(clientPoint);
}

// Nothing is clamped: with the picture at (20, 30), a click at (25, 50) gives (5, 20) and one at
// (10, 30) gives (-10, 0). Callers need isOnPicture() to tell the two cases apart.
QPoint CHalvexDlg::pictureCoordinates(const QPoint& clientPoint) const {
    return clientPoint - picture_->geometry().topLeft();
}

void CHalvexDlg::updateCursor(const QPoint& clientPoint) {
    setCursor(isOnPicture(clientPoint) ? Qt::CrossCursor : Qt::ArrowCursor);
}

bool CHalvexDlg::isOwnSurface(const QPoint& clientPoint) const {
    // Qt hands a press that a control ignores (the tab row and the buttons
    // ignore the right button) on to the dialog; such a click still belongs
    // to the control. Labels, group boxes and the picture are the dialog's.
    for (const QWidget* w = childAt(clientPoint); w && w != this; w = w->parentWidget()) {
        // The walk up through the parents matters because childAt() returns the innermost widget,
        // which may be a part inside one of these controls. Bare dialog gives null, so the loop is
        // skipped and the answer is true.
        if (qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractButton*>(w) ||
            qobject_cast<const QAbstractSlider*>(w))
            return false;
    }
    return true;
}

void CHalvexDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (isOwnSurface(event->position().toPoint())) rightButtonDown(event->position().toPoint());
        return;
    }
    updateCursor(event->position().toPoint());
    QDialog::mousePressEvent(event);
}

void CHalvexDlg::mouseReleaseEvent(QMouseEvent* event) {
    updateCursor(event->position().toPoint());
    QDialog::mouseReleaseEvent(event);
}

// The engine is told of double clicks beside the picture too, with the flag false, so it must
// check the flag before it uses the coordinates.
void CHalvexDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    setFocus();
    updateCursor(p);
    const QPoint picturePoint = pictureCoordinates(p);
    engine_->doubleClick(isOnPicture(p), picturePoint.x(), picturePoint.y());
}

void CHalvexDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    updateCursor(p);
    const QPoint picturePoint = pictureCoordinates(p);
    // buttons() gives the buttons held during the move; button() would be Qt::NoButton for every
    // move event.
    engine_->mouseMove(isOnPicture(p), picturePoint.x(), picturePoint.y(),
                       exactButtons(event->buttons(), event->modifiers()));
    QDialog::mouseMoveEvent(event);
}

void CHalvexDlg::rightButtonDown(const QPoint& clientPoint) {
    if (engine_->settings().viewMode == kViewSelectedTrack) return;
    updateCursor(clientPoint);
    // Stored before the menu opens, because kSelectTrack reads it in runCommand() once the menu
    // has closed; the mouse may be elsewhere by then.
    menuPoint_ = pictureCoordinates(clientPoint);
    if (menuPoint_.x() < kImageWidth && menuPoint_.y() < kImageHeight) {
        QMenu menu(this);
        fillContextMenu(menu);
        activeMenu_ = &menu;
        // exec() blocks until the menu closes and returns null if it is dismissed. The chosen
        // action belongs to the menu on the stack, so its number must be read before this block
        // ends.
        QAction* chosen = menu.exec(mapToGlobal(clientPoint) + QPoint(10, 0));
        activeMenu_ = nullptr;
        if (chosen) runCommand(chosen->data().toInt());
    }
}

// kSelectTrack works on the point of the last right click, or (0, 0) if there was none. Unknown
// numbers are ignored.
void CHalvexDlg::runCommand(int commandId) {
    switch (commandId) {
        case command::kSelectTrack:
            engine_->selectTrack(menuPoint_.x(), menuPoint_.y());
            break;
        case command::kClearLogs:
            engine_->clearLogs();
            break;
        case command::kTakeSnap:
            takeSnapshot();
            break;
        case command::kExportPath:
            chooseLogPath();
            break;
        case command::kAbout:
            engine_->about();
            break;
        default:
            break;
    }
}

void CHalvexDlg::chooseLogPath() {
    if (!services_.dialogs) return;
    const QString chosen =
        services_.dialogs->chooseLogPath(this, QString::fromStdString(engine_->settings().logPath));
    // An empty text means the dialog was cancelled, and the present log path stays.
    if (!chosen.isEmpty()) engine_->setLogPath(chosen.toStdString());
}

void CHalvexDlg::takeSnapshot() {
    // The picture control as shown, at its full size, one pixel per pixel of
    // the control: grab() would give device pixels on a scaled display.
    if (!services_.clipboard) return;
    QImage image(picture_->size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    // A new QImage holds undefined pixels, so it is cleared before the widget is drawn into it.
    image.fill(Qt::black);
    picture_->render(&image);
    services_.clipboard->setImage(image);
}

void CHalvexDlg::onPlay() {
    const Status opened = engine_->play();
    if (opened.fatal()) services_.endProcess(opened.exitCode());
}

void CHalvexDlg::onExit() {
    engine_->prepareExit();
    if (canExit()) done(QDialog::Accepted);
    services_.endProcess(0);
}

void CHalvexDlg::closeEvent(QCloseEvent* event) {
    engine_->prepareExit();
    if (canExit())
        QDialog::closeEvent(event);
    else
        event->ignore();
    services_.endProcess(0);
}

// Escape arrives here, and so does QDialog::closeEvent() for a visible dialog, so one close can
// ask canExit() twice.
void CHalvexDlg::reject() {
    if (canExit()) QDialog::reject();
}

void CHalvexDlg::paintEvent(QPaintEvent* event) {
    if (!isMinimized()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
    // The added 1 rounds an odd remainder up: width 37 with a 32 pixel icon gives (37 - 32 + 1) /
    // 2 = 3.
    const int x = (width() - size + 1) / 2;
    const int y = (height() - size + 1) / 2;
    painter.drawPixmap(x, y, icon_.pixmap(size, size));
}

}  // namespace halvex
