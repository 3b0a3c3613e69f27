#include "app/studio_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace oxa {

namespace {

// The dialog is a child of the window, so closing the window finds it and
// cancels it (see StudioWindow::closeEvent).
std::optional<std::filesystem::path> runFileDialog(QWidget* parent, QFileDialog::AcceptMode mode) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(mode);
    if (mode == QFileDialog::AcceptOpen) {
        dialog->setWindowTitle(QStringLiteral("Import karaoke"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilters({QStringLiteral("WAV audio (*.wav)"), QStringLiteral("All files (*)")});
    } else {
        dialog->setWindowTitle(QStringLiteral("Export master"));
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilters({QStringLiteral("WAV 24-bit (*.wav)")});
        dialog->setDefaultSuffix(QStringLiteral("wav"));
        dialog->selectFile(QStringLiteral("master.wav"));
    }
    const int result = dialog->exec();
    if (!dialog) return std::nullopt; // the window went away while it was open
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    if (result != QDialog::Accepted || files.isEmpty()) return std::nullopt;
    // The chosen name becomes a path unchanged, in the file system's own encoding.
    return std::filesystem::path(QFile::encodeName(files.front()).toStdString());
}

} // namespace

StudioDialogs StudioDialogs::standard() {
    StudioDialogs d;
    d.chooseImportFile = [](QWidget* parent) { return runFileDialog(parent, QFileDialog::AcceptOpen); };
    d.chooseExportFile = [](QWidget* parent) { return runFileDialog(parent, QFileDialog::AcceptSave); };
    d.showStartupFailure = [](const std::string& reason) {
        QMessageBox::critical(nullptr, QString::fromLatin1(kStudioCaption), QString::fromStdString(reason));
    };
    return d;
}

} // namespace oxa
