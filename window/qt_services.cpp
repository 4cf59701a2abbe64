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
    // Every input the program opens: videos through the AVI source or
    // FFmpeg, multi-page TIFF stacks; folders of pictures open from the
    // command line.
    const QString videos = "Video files (*.avi *.mp4 *.m4v *.mov *.mkv *.webm *.mpg *.mpeg)";
    dialog.setNameFilters({videos, "TIFF stacks (*.tif *.tiff)", "All files (*)"});
    dialog.selectNameFilter(videos);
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
