#include "window/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

namespace halvex {

QString QtFileDialogs::chooseAviFile(QWidget* parent) {
    QFileDialog dialog(parent ? parent : QApplication::activeWindow(), "Open");
    dialog.setNameFilters({"All files (*.*)", "AVI Files (*.avi)"});
    dialog.selectNameFilter("AVI Files (*.avi)");
    dialog.selectFile("*.avi");
    dialog.setDefaultSuffix("avi");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "*.avi";
    return dialog.selectedFiles().first();
}

QString QtFileDialogs::chooseLogPath(QWidget* parent, const QString& current) {
    QFileDialog dialog(parent, "Export");
    dialog.setNameFilters({"All files (*.*)", "Text Files (*.txt)"});
    dialog.selectNameFilter("Text Files (*.txt)");
    dialog.setDefaultSuffix("txt");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(current.left(511));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().first();
    // The dialog asks before replacing a file; ask before creating one too.
    if (!QFileInfo::exists(chosen)) {
        const auto answer = QMessageBox::question(
            parent, "Export", QString("%1 does not exist.\nDo you want to create it?").arg(chosen));
        if (answer != QMessageBox::Yes) return {};
    }
    return chosen;
}

void QtClipboard::setImage(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

}  // namespace halvex
