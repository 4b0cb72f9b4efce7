// The lock's own way off for tests that arrange a locked view model: unlocking asks the desktop's
// prompt (a recording desktop's lets the owner in unless told otherwise), as the overlay's button does.
#pragma once

#include "QtTestSupport.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MailViewModel.h"

#include <gtest/gtest.h>

namespace tessary {

inline void unlocked(MailViewModel& model) {
    model.lock().unlock();
    EXPECT_TRUE(testing::waitUntil([&] { return !model.lock().isLocked(); }));
}

} // namespace tessary
