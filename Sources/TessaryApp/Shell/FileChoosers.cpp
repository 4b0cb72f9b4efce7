/*
 * Builds Qt file dialogs and returns the paths the user picked. Each chooser sets its mode and
 * filters and passes the dialog to run(), which turns a cancel into an empty optional;
 * chooseFilesToOpen() runs its own dialog because it returns the whole list. Dialogs start in the
 * documents folder unless chooseFolder() is given another.
 */
#include "Shell/FileChoosers.h"

#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

namespace tessary {
namespace {

// exec() blocks the caller in a nested event loop, so timers and other events are still handled
// while the panel is open, and state read before the call may have changed after it.
std::optional<QString> run(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front();
}

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt returns an empty string when it cannot determine the location; the home folder then takes
    // its place.
    return documents.isEmpty() ? QDir::homePath() : documents;
}

} // namespace

std::optional<QString> chooseFileToOpen(QWidget* parent, const QString& title, const QStringList& extensions) {
    QFileDialog dialog(parent, title, documentsFolder());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!extensions.isEmpty()) {
        QStringList patterns;
        // The extensions "eml" and "txt" become the single filter "*.eml *.txt", which shows both
        // kinds together.
        for (const QString& extension : extensions) patterns.append(QStringLiteral("*.") + extension);
        dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    return run(dialog);
}

QStringList chooseFilesToOpen(QWidget* parent) {
    QFileDialog dialog(parent, QString(), documentsFolder());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

std::optional<QString> chooseImageToOpen(QWidget* parent, const QString& title) {
    QFileDialog dialog(parent, title, documentsFolder());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList patterns;
    // The list depends on the image format plugins available at run time; a format "png" becomes
    // "*.png".
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    return run(dialog);
}

std::optional<QString> chooseSaveLocation(QWidget* parent, const QString& suggestedName) {
    QFileDialog dialog(parent, QString(), documentsFolder());
    // AnyFile lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(suggestedName);
    return run(dialog);
}

std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& buttonText,
                                    const QString& startFolder) {
    QFileDialog dialog(parent, title, startFolder.isEmpty() ? documentsFolder() : startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    // Qt honours this option only in Directory mode, which is set just above.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, buttonText);
    return run(dialog);
}

} // namespace tessary
