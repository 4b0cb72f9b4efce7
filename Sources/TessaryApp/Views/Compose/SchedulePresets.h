// The quick choices of the schedule popover, in the process's time zone and calendar.
#pragma once

#include "Platform/Date.h"

#include <optional>

namespace tessary {

enum class SchedulePreset { inOneHour, tonightAtEight, tomorrowAtNine };

// The date a preset gives at `now`; none when the wall-clock time cannot be formed that day.
std::optional<Date> schedulePresetDate(SchedulePreset preset, Date now);

} // namespace tessary
