#pragma once
// The automation object a client holds. It has no methods of its own: while
// it exists it keeps the application alive and makes the main window's exit
// test hide the window instead of ending the run.
#include <QPointer>

#include "window/chalvex_dlg.h"

namespace halvex {

class CHalvexApp;

class CHalvexDlgAutoProxy {
public:
    // Locks the application and attaches to its main window.
    explicit CHalvexDlgAutoProxy(CHalvexApp& app);
    // Detaches from the main window and unlocks the application.
    ~CHalvexDlgAutoProxy();
    CHalvexDlgAutoProxy(const CHalvexDlgAutoProxy&) = delete;
    CHalvexDlgAutoProxy& operator=(const CHalvexDlgAutoProxy&) = delete;

    // The main window attached to; cleared by itself should the window go first.
    QPointer<CHalvexDlg> dialog;

private:
    CHalvexApp& app_;
};

}  // namespace halvex
