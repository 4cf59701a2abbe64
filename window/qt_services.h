/*
 * Implements the abstract dialog and clipboard interfaces with Qt's file dialogs and system
 * clipboard, ready to be placed in WindowServices.
 */
#pragma once
// The real dialogs and clipboard.
#include "window/window_services.h"

namespace halvex {

class QtFileDialogs : public FileDialogs {
public:
    QString chooseAviFile(QWidget* parent) override;
    QString chooseLogPath(QWidget* parent, const QString& current) override;
};

class QtClipboard : public ClipboardSink {
public:
    void setImage(const QImage& image) override;
};

}  // namespace halvex
