// Puts the reader and compose window managers into the desktop services a view model is given:
// `install` before the view model is made, `attach` once it exists.
#pragma once

#include "ViewModels/DesktopServices.h"

#include <QPointer>

#include <memory>

namespace tessary {

class ComposeWindowManager;
class MailViewModel;
class MessageReaderWindowManager;

struct StandaloneWindows {
    std::shared_ptr<MessageReaderWindowManager> readers;
    std::shared_ptr<ComposeWindowManager> composers;
    std::shared_ptr<QPointer<MailViewModel>> viewModel; // the one the windows show

    // Makes both managers and fills the window members of `services` with them.
    static StandaloneWindows install(DesktopServices& services);
    void attach(MailViewModel& model) const;
};

} // namespace tessary
