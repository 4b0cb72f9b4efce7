/*
 * Connects the desktop services to the two window managers through functions that can be stored
 * before a view model exists. Those functions share one guarded pointer to the view model, empty
 * until attach() fills it. Until then, and again once the model is destroyed, a request to open a
 * window does nothing.
 */
#include "Shell/StandaloneWindows.h"

#include "Shell/ComposeWindowManager.h"
#include "Shell/MessageReaderWindowManager.h"
#include "ViewModels/MailViewModel.h"
#include "Views/Compose/ComposeAreas.h"
#include "Views/Reader/ReaderAreas.h"

namespace tessary {

StandaloneWindows StandaloneWindows::install(DesktopServices& services) {
    StandaloneWindows windows{std::make_shared<MessageReaderWindowManager>(), std::make_shared<ComposeWindowManager>(),
                              std::make_shared<QPointer<MailViewModel>>()};
    services.readerWindows = windows.readers;
    services.composeWindows = windows.composers;
    // Weak: the view model holds these services, and with them the managers.
    std::weak_ptr<MessageReaderWindowManager> readers = windows.readers;
    std::weak_ptr<ComposeWindowManager> composers = windows.composers;
    const auto model = windows.viewModel;
    // The reader's areas are built anew from the current model at each call, so none are kept
    // between calls.
    services.openReaderWindow = [readers, model](const MailMessage& message) {
        if (const auto manager = readers.lock(); manager && *model) manager->open(message, readerAreasOf(**model));
    };
    services.openComposeWindow = [composers, model](const ComposeContext& context) {
        if (const auto manager = composers.lock(); manager && *model)
            manager->open(context, (*model)->lock(), composeAreasOf(**model));
    };
    services.reopenComposeWindow = [composers, model](const ComposeContext& context) {
        if (const auto manager = composers.lock(); manager && *model)
            manager->reopen(context, (*model)->lock(), composeAreasOf(**model));
    };
    return windows;
}

// Writes through the shared pointer, so the functions already copied into the services see the
// model too. Assigning the member itself would not reach them.
void StandaloneWindows::attach(MailViewModel& model) const { *viewModel = &model; }

} // namespace tessary
