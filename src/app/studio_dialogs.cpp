/*
 * Builds the Qt versions of the StudioDialogs functions: one file-dialog helper serves both import
 * and export, a text box asks for track names, and message boxes ask yes or no and report start-up
 * failures. Paths cross into Qt through QFile::decodeName and back through QFile::encodeName, so a
 * chosen name keeps the file system's own encoding in both directions. importFolder picks the
 * folder the import chooser starts in.
 */
#include "app/studio_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace oxa {

namespace {

// The dialog is a child of the window, so closing the window finds it and
// cancels it (see StudioWindow::closeEvent).
QString toQt(const std::filesystem::path& path) { return QFile::decodeName(path.string().c_str()); }

std::optional<std::filesystem::path> runFileDialog(QWidget* parent, QFileDialog::AcceptMode mode,
                                                   const std::filesystem::path& folder) {
    // The QPointer turns null if the dialog is destroyed while exec runs, which the check after
    // exec relies on.
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setDirectory(toQt(folder));
    // Wide enough that names, sizes and dates show whole.
    dialog->resize(900, 560);
    // The dialog must outlive exec, so selectedFiles can still be read; it is deleted by hand
    // afterwards.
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
        dialog->selectFile(toQt(folder / "master.wav"));
    }
    const int result = dialog->exec();
    if (!dialog) return std::nullopt; // the window went away while it was open
    // The files are read before the delete below.
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    // A cancelled dialog, or one accepted with nothing chosen, yields nothing.
    if (result != QDialog::Accepted || files.isEmpty()) return std::nullopt;
    // The chosen name becomes a path unchanged, in the file system's own encoding.
    return std::filesystem::path(QFile::encodeName(files.front()).toStdString());
}

} // namespace

StudioDialogs StudioDialogs::standard() {
    // Each member is filled with a lambda that opens the Qt dialog for it.
    StudioDialogs d;
    d.chooseImportFile = [](QWidget* parent, const std::filesystem::path& folder) {
        return runFileDialog(parent, QFileDialog::AcceptOpen, folder);
    };
    d.chooseExportFile = [](QWidget* parent, const std::filesystem::path& folder) {
        return runFileDialog(parent, QFileDialog::AcceptSave, folder);
    };
    d.askTrackName = [](QWidget* parent, const std::string& current) -> std::optional<std::string> {
        bool ok = false;
        const QString name = QInputDialog::getText(parent, QStringLiteral("Rename track"), QStringLiteral("Track name:"),
                                                   QLineEdit::Normal, QString::fromStdString(current), &ok);
        // A cancel yields nothing; an accepted empty text comes back as an empty string.
        if (!ok) return std::nullopt;
        return name.toStdString();
    };
    d.confirm = [](QWidget* parent, const std::string& question) {
        // No is the default button, so Enter declines.
        return QMessageBox::question(parent, QString::fromLatin1(kStudioCaption), QString::fromStdString(question),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    d.showStartupFailure = [](const std::string& reason) {
        QMessageBox::critical(nullptr, QString::fromLatin1(kStudioCaption), QString::fromStdString(reason));
    };
    return d;
}

std::filesystem::path StudioDialogs::importFolder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Falls back to home when Qt reports no Music location or that folder does not exist.
    const QString folder = !music.isEmpty() && QDir(music).exists() ? music : QDir::homePath();
    return std::filesystem::path(QFile::encodeName(folder).toStdString());
}

} // namespace oxa
