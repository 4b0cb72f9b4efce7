// The modal file panels the view model asks the desktop for. They are Qt's own dialogs rather than
// the platform's, so that their titles and button texts are the ones given.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace tessary {

// One existing file with one of `extensions` (without dots; empty allows any file).
std::optional<QString> chooseFileToOpen(QWidget* parent, const QString& title, const QStringList& extensions);
// Several existing files of any type, in the order the dialog lists them.
QStringList chooseFilesToOpen(QWidget* parent);
// One existing image file, of the types the image reader knows.
std::optional<QString> chooseImageToOpen(QWidget* parent, const QString& title);
// Where to save a new file, proposing `suggestedName` in the user's documents folder; the panel
// may create folders and asks before it replaces a file.
std::optional<QString> chooseSaveLocation(QWidget* parent, const QString& suggestedName);
// One folder (new folders allowed), confirmed with `buttonText`.
// Opens at `startFolder` when one is given, else in the documents folder.
std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& buttonText,
                                    const QString& startFolder = {});

} // namespace tessary
