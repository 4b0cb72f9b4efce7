// The reader's areas of a view model, as the main window hands them to its reader.
#pragma once

#include "ViewModels/MailViewModel.h"
#include "Views/Reader/ReaderAreas.h"

namespace tessary {

inline ReaderAreas readerAreasOf(MailViewModel& model) {
    return ReaderAreas{.reader = model.reader(),
                       .navigation = model.navigation(),
                       .list = model.list(),
                       .accounts = model.accountsArea(),
                       .preferences = model.preferences(),
                       .presentation = model.presentation(),
                       .lock = model.lock(),
                       .workspace = model.workspace(),
                       .windows = model.windows(),
                       .sending = model.sending(),
                       .actions = model.actions(),
                       .desktop = model.desktop()};
}

} // namespace tessary
