/*
 * Locks before attaching and detaches before unlocking, because the last unlock may end the main
 * window's modal run.
 */
#include "app/chalvex_dlg_auto_proxy.h"

#include "app/chalvex_app.h"

namespace halvex {

CHalvexDlgAutoProxy::CHalvexDlgAutoProxy(CHalvexApp& app) : app_(app) {
    app_.lockApp();
    dialog = app_.mainWindow();
    if (dialog) dialog->setAutomationAttached(true);
}

CHalvexDlgAutoProxy::~CHalvexDlgAutoProxy() {
    if (dialog) dialog->setAutomationAttached(false);
    app_.unlockApp();
}

}  // namespace halvex
