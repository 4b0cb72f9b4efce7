// The design system's choices that views and the view model name: snooze presets and date sections.
#pragma once

#include "Models/ModelSupport.h"

#include <span>
#include <string_view>

namespace tessary {

// The numeric values matter as well as the names: localizedTitle uses them as positions in
// snoozePresetTitles, so a new preset needs its row at the same place there, besides its entry in
// allCases and its case in rawValue.
enum class SnoozePreset { oneHour, tonight, tomorrowMorning, nextWeek };
// The array is static so that the returned span stays valid after the call.
template <> inline std::span<const SnoozePreset> allCases<SnoozePreset>() {
    static constexpr SnoozePreset cases[] = {SnoozePreset::oneHour, SnoozePreset::tonight,
                                             SnoozePreset::tomorrowMorning, SnoozePreset::nextWeek};
    return cases;
}
constexpr std::string_view rawValue(SnoozePreset preset) {
    switch (preset) {
    case SnoozePreset::oneHour:
        return "1 小时后";
    case SnoozePreset::tonight:
        return "今晚 20:00";
    case SnoozePreset::tomorrowMorning:
        return "明早 09:00";
    case SnoozePreset::nextWeek:
        return "下周一 09:00";
    }
    return {};
}

// The date sections of the message list.
enum class MailDateGroup { today, yesterday, thisWeek, earlier };
template <> inline std::span<const MailDateGroup> allCases<MailDateGroup>() {
    static constexpr MailDateGroup cases[] = {MailDateGroup::today, MailDateGroup::yesterday,
                                              MailDateGroup::thisWeek, MailDateGroup::earlier};
    return cases;
}
// These texts double as translation keys: localizedTitle(MailDateGroup) looks up exactly what is
// returned here, so a reworded section needs its key changed in the translations too.
constexpr std::string_view rawValue(MailDateGroup group) {
    switch (group) {
    case MailDateGroup::today:
        return "今天";
    case MailDateGroup::yesterday:
        return "昨天";
    case MailDateGroup::thisWeek:
        return "本周";
    case MailDateGroup::earlier:
        return "更早";
    }
    // Reached only by a value outside the enumerators, which gives an empty text.
    return {};
}

} // namespace tessary
