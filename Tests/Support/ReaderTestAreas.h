// The areas a reader works on, made through their constructors over a TestAreaContext in the order
// the core makes them, for tests that build a reader's sections without the whole view model. The
// accounts and folders come from the test's seeded store as the core's reload reads them in, and a
// message is opened as choosing it in the list opens it.
#pragma once

#include "QtTestSupport.h"
#include "TestAreaContext.h"
#include "ViewModels/SendingArea.h"
#include "Views/Reader/ReaderAreas.h"

#include <optional>
#include <string>
#include <utility>

namespace tessary::testing {

struct ReaderTestAreas : ActionAreas {
    explicit ReaderTestAreas(TestAreaContext& context)
        : ActionAreas(context), context(context), sending(context, accounts, preferences, workspace) {}

    // What the main window hands its reader.
    ReaderAreas areas() {
        return ReaderAreas{.reader = reader,
                           .navigation = navigation,
                           .list = list,
                           .accounts = accounts,
                           .preferences = preferences,
                           .presentation = presentation,
                           .lock = lock,
                           .workspace = workspace,
                           .windows = windows,
                           .sending = sending,
                           .actions = actions,
                           .desktop = context.desktop()};
    }

    // The stored accounts and folders, read in as the core's reload reads them.
    void loadAccounts() { context.loadAccounts(accounts); }
    // Opens the stored message `id` (none: closes the reader) as the list's selection does, and
    // waits for its load to end.
    bool select(std::optional<std::string> id) {
        list.selectMessage(std::move(id), false);
        return context.finishStoreWork();
    }

    TestAreaContext& context;
    SendingArea sending;
};

} // namespace tessary::testing
