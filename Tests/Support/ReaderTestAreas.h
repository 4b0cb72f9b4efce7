// The areas a reader works on, made through their constructors over a TestAreaContext in the order
// the core makes them, for tests that build a reader's sections without the whole view model. The
// accounts and folders come from the test's seeded store as the core's reload reads them in, and a
// message is opened as choosing it in the list opens it.
#pragma once

#include "QtTestSupport.h"
#include "TestAreaContext.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/Windows.h"
#include "Views/Reader/ReaderAreas.h"

#include <optional>
#include <string>
#include <utility>

namespace tessary::testing {

struct ReaderTestAreas {
    explicit ReaderTestAreas(TestAreaContext& context)
        : context(context), base(context), lock(context, base.preferences),
          sending(context, base.accounts, base.preferences, base.workspace),
          windows(context, Windows::Areas{
                               .navigation = base.navigation,
                               .accounts = base.accounts,
                               .lock = lock,
                               .preferences = base.preferences,
                               .presentation = presentation,
                               .list = base.list,
                               .reader = base.reader,
                           }),
          actions(context, MessageActions::Areas{
                               .navigation = base.navigation,
                               .accounts = base.accounts,
                               .lock = lock,
                               .preferences = base.preferences,
                               .presentation = presentation,
                               .workspace = base.workspace,
                               .list = base.list,
                               .reader = base.reader,
                           }) {
        context.attach(actions);
    }

    // What the main window hands its reader.
    ReaderAreas areas() {
        return ReaderAreas{.reader = base.reader,
                           .navigation = base.navigation,
                           .list = base.list,
                           .accounts = base.accounts,
                           .preferences = base.preferences,
                           .presentation = presentation,
                           .lock = lock,
                           .workspace = base.workspace,
                           .windows = windows,
                           .sending = sending,
                           .actions = actions,
                           .desktop = context.desktop()};
    }

    // The stored accounts and folders, read in as the core's reload reads them.
    void loadAccounts() { context.loadAccounts(base.accounts); }
    // Opens the stored message `id` (none: closes the reader) as the list's selection does, and
    // waits for its load to end.
    bool select(std::optional<std::string> id) {
        base.list.selectMessage(std::move(id), false);
        return waitUntil([&] { return context.storeWorkEnded(); });
    }

    TestAreaContext& context;
    ListAreas base;
    PresentationArea presentation;
    LockArea lock;
    SendingArea sending;
    Windows windows;
    MessageActions actions;
};

} // namespace tessary::testing
