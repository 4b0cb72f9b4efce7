// The moments the snooze choices stand for.
#pragma once

#include "Platform/Date.h"
#include "ViewModels/DesignEnumerations.h"

namespace tessary {

// The preset's moment seen from `now`, in the system's time zone; always a moment.
Date targetDate(SnoozePreset preset, Date now);

} // namespace tessary
