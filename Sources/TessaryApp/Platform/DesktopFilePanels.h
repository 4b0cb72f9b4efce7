// The file panels the view model and the reader ask the desktop for: Qt's own (non-native) file
// dialogs, so their titles and buttons can be set, shown over the active window.
#pragma once

namespace tessary {

struct DesktopServices;

// Fills chooseFileToOpen, chooseSaveLocation and chooseFolder.
void installDesktopFilePanels(DesktopServices& services);

} // namespace tessary
