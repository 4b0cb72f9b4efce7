/*
 * Installs three callbacks that each build a fresh QFileDialog on the stack, set its mode and hand
 * it to one shared helper, which shows it and turns the outcome into an optional path. The
 * callbacks capture nothing and block their caller in a nested event loop until the user has
 * answered.
 */
#include "Platform/DesktopFilePanels.h"

#include "ViewModels/DesktopServices.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;

std::optional<QString> run(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Set before exec(), which would otherwise make the dialog application modal.
    dialog.setWindowModality(Qt::WindowModal);
    // Cancelling gives no value; the emptiness test also protects constFirst(), which needs a
    // non-empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

void installDesktopFilePanels(DesktopServices& services) {
    services.chooseFileToOpen = [](const QString& title, const QStringList& extensions) {
        QFileDialog dialog(QApplication::activeWindow(), title, QDir::homePath());
        dialog.setFileMode(QFileDialog::ExistingFile);
        QStringList patterns;
        // Extensions are expected without the dot: "png" and "jpg" become the single filter "*.png
        // *.jpg". An empty list sets no filter.
        for (const QString& extension : extensions) patterns << u"*."_s + extension;
        if (!patterns.isEmpty()) dialog.setNameFilter(patterns.join(u' '));
        return run(dialog);
    };
    // Replacing an existing file is confirmed by the dialog itself.
    services.chooseSaveLocation = [](const QString& suggestedName) {
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDirectory(QDir::homePath());
        dialog.selectFile(suggestedName);
        return run(dialog);
    };
    services.chooseFolder = [](const QString& title, const QString& buttonText) {
        QFileDialog dialog(QApplication::activeWindow(), title, QDir::homePath());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, buttonText);
        return run(dialog);
    };
}

} // namespace tessary
