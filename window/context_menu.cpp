/*
 * Builds the pop-up menu as a tree of actions that carry only a number.
 * CHalvexDlg::rightButtonDown() reads that number back from the chosen action and hands it to
 * runCommand(), so a new entry needs a case there too.
 */
#include "window/context_menu.h"

#include "window/chalvex_dlg.h"

namespace halvex {

namespace {

void addCommand(QMenu* menu, const QString& text, int commandId) {
    QAction* action = menu->addAction(text);
    action->setData(commandId);
    // The number as text lets an action be looked up by object name.
    action->setObjectName(QString::number(commandId));
}

}  // namespace

void fillContextMenu(QMenu& menu) {
    QMenu* tracking = menu.addMenu("Tracking");
    tracking->setObjectName("Tracking");
    addCommand(tracking, "Select Track", command::kSelectTrack);
    addCommand(tracking, "Clear Logs", command::kClearLogs);
    addCommand(tracking, "Take a Snap!", command::kTakeSnap);
    menu.addSeparator();
    QMenu* settings = menu.addMenu("Settings");
    settings->setObjectName("Settings");
    addCommand(settings, "Export Path", command::kExportPath);
    addCommand(&menu, "About", command::kAbout);
}

}  // namespace halvex
