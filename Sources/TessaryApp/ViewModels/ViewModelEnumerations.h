// The enumerations declared with the view model. Their raw values are a stored format (preferences):
// Chinese texts for the string-backed ones, seconds for the timed ones.
#pragma once

#include "Models/ModelSupport.h"

#include <concepts>
#include <optional>
#include <span>
#include <string_view>

namespace tessary {

// Enumerations stored as a number of seconds: fromRawValue<E>(int) is the exact inverse of rawValue.
template <typename E>
concept NumericRawValueEnum = std::is_enum_v<E> && requires(E e) {
    { rawValue(e) } -> std::same_as<int>;
    { allCases<E>() } -> std::convertible_to<std::span<const E>>;
};

// Scans the cases in list order and returns the first whose number equals `raw`, so it finds only
// enumerators listed in allCases<E>(), and their numbers must differ. For AutoSyncInterval, 180
// passes manual (0) and oneMinute (60) and yields threeMinutes. The string-backed enumerations do
// not satisfy the concept, because their rawValue returns a string view instead of an int.
template <NumericRawValueEnum E> std::optional<E> fromRawValue(int raw) {
    for (E value : allCases<E>()) {
        // The overload is found through the enumeration's namespace when the template is
        // instantiated, which is why the rawValue functions may stand further down in this header.
        if (rawValue(value) == raw)
            return value;
    }
    // A number that no case has is not rounded to a neighbour: 120 as an AutoSyncInterval gives
    // nullopt, and the caller has to pick a fallback.
    return std::nullopt;
}

// The tool pages that take the place of the message list and reader; the raw values are table keys.
enum class WorkspaceToolPage {
    attachments,
    rules,
    contacts,
    scheduledSends,
    templates,
    themes,
    storage,
    mcp,
    help
};
// The span points into a static array, so it stays valid after the return. A full specialization
// in a header needs `inline` to be included by several sources. The array is kept by hand: an
// enumerator missing from it still compiles but is left out wherever the cases are walked.
template <> inline std::span<const WorkspaceToolPage> allCases<WorkspaceToolPage>() {
    static constexpr WorkspaceToolPage cases[] = {
        WorkspaceToolPage::attachments,    WorkspaceToolPage::rules,     WorkspaceToolPage::contacts,
        WorkspaceToolPage::scheduledSends, WorkspaceToolPage::templates, WorkspaceToolPage::themes,
        WorkspaceToolPage::storage,        WorkspaceToolPage::mcp,       WorkspaceToolPage::help};
    return cases;
}
// The switch has no default, so compilers that warn about unhandled enumerators point here when a
// page is added. The views refer to string literals and therefore do not dangle.
constexpr std::string_view rawValue(WorkspaceToolPage value) {
    switch (value) {
    case WorkspaceToolPage::attachments:
        return "附件中心";
    case WorkspaceToolPage::rules:
        return "自动规则";
    case WorkspaceToolPage::contacts:
        return "通讯录";
    case WorkspaceToolPage::scheduledSends:
        return "定时发送";
    case WorkspaceToolPage::templates:
        return "发送模板";
    case WorkspaceToolPage::themes:
        return "主题外观";
    case WorkspaceToolPage::storage:
        return "存储与 iCloud";
    case WorkspaceToolPage::mcp:
        return "MCP · AI Agent";
    case WorkspaceToolPage::help:
        return "使用帮助";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // result is an empty view, which equals no page's key.
    return {};
}

// The quick filter buttons above the message list; the raw values are table keys.
enum class MessageQuickFilter { all, unread, starred, attachments };
template <> inline std::span<const MessageQuickFilter> allCases<MessageQuickFilter>() {
    static constexpr MessageQuickFilter cases[] = {MessageQuickFilter::all, MessageQuickFilter::unread,
                                                   MessageQuickFilter::starred,
                                                   MessageQuickFilter::attachments};
    return cases;
}
// Rewording one of these texts changes a lookup key, so the matching table entries have to change
// with it.
constexpr std::string_view rawValue(MessageQuickFilter value) {
    switch (value) {
    case MessageQuickFilter::all:
        return "全部";
    case MessageQuickFilter::unread:
        return "未读";
    case MessageQuickFilter::starred:
        return "星标";
    case MessageQuickFilter::attachments:
        return "含附件";
    }
    return {};
}

// The order of the message list (an en dash in "A–Z").
enum class MessageSortOrder { newest, oldest, unreadFirst, senderAsc, largestFirst };
template <> inline std::span<const MessageSortOrder> allCases<MessageSortOrder>() {
    static constexpr MessageSortOrder cases[] = {MessageSortOrder::newest, MessageSortOrder::oldest,
                                                 MessageSortOrder::unreadFirst, MessageSortOrder::senderAsc,
                                                 MessageSortOrder::largestFirst};
    return cases;
}
constexpr std::string_view rawValue(MessageSortOrder value) {
    switch (value) {
    case MessageSortOrder::newest:
        return "最新优先";
    case MessageSortOrder::oldest:
        return "最早优先";
    case MessageSortOrder::unreadFirst:
        return "未读优先";
    case MessageSortOrder::senderAsc:
        // The dash is part of the raw value: with an ASCII hyphen the text would be a different
        // string and no longer equal a stored one.
        return "发件人 A–Z";
    case MessageSortOrder::largestFirst:
        return "邮件大小";
    }
    return {};
}

// The symbol shown beside each choice.
constexpr std::string_view sfSymbol(MessageSortOrder value) {
    // The symbol is separate from the raw value, so changing an icon leaves the stored sort order
    // untouched.
    switch (value) {
    case MessageSortOrder::newest:
        return "arrow.down.circle";
    case MessageSortOrder::oldest:
        return "arrow.up.circle";
    case MessageSortOrder::unreadFirst:
        return "envelope.badge";
    case MessageSortOrder::senderAsc:
        return "textformat.abc";
    case MessageSortOrder::largestFirst:
        return "internaldrive";
    }
    return {};
}

// The row density of the message list.
enum class ListDensity { comfortable, compact };
// `comfortable` is also the enumerator with the value zero, so a value-initialized ListDensity is
// comfortable.
template <> inline std::span<const ListDensity> allCases<ListDensity>() {
    static constexpr ListDensity cases[] = {ListDensity::comfortable, ListDensity::compact};
    return cases;
}
constexpr std::string_view rawValue(ListDensity value) {
    switch (value) {
    case ListDensity::comfortable:
        return "舒适";
    case ListDensity::compact:
        return "紧凑";
    }
    return {};
}

// The light or dark appearance of the windows.
enum class AppAppearance { system, light, dark };
// `system` comes first and is the zero value, so a value-initialized appearance follows the
// system.
template <> inline std::span<const AppAppearance> allCases<AppAppearance>() {
    static constexpr AppAppearance cases[] = {AppAppearance::system, AppAppearance::light,
                                              AppAppearance::dark};
    return cases;
}
constexpr std::string_view rawValue(AppAppearance value) {
    switch (value) {
    case AppAppearance::system:
        return "跟随系统";
    case AppAppearance::light:
        return "浅色";
    case AppAppearance::dark:
        return "深色";
    }
    return {};
}

// Holds concrete schemes only: following the system is expressed by the empty optional of
// colorScheme(), not by a third enumerator here.
enum class ColorScheme { light, dark };
// The scheme imposed on the windows; none lets them follow the system's appearance.
constexpr std::optional<ColorScheme> colorScheme(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::system:
        return std::nullopt;
    case AppAppearance::light:
        return ColorScheme::light;
    case AppAppearance::dark:
        return ColorScheme::dark;
    }
    // An unexpected value ends as `system` does, with no scheme imposed.
    return std::nullopt;
}

// The eight visual themes; the raw value is the theme's Chinese name.
enum class VisualVibe {
    swiss,
    aurora,
    warmPaper,
    cyberMono,
    inkBamboo,
    sakuraCream,
    amberSunset,
    oceanMidnight
};
// The order matches the declaration, so a theme cast to an index gives its place in this span
// (aurora is 1 in both). Inserting a theme at different places in the two lists breaks that match.
template <> inline std::span<const VisualVibe> allCases<VisualVibe>() {
    static constexpr VisualVibe cases[] = {
        VisualVibe::swiss,     VisualVibe::aurora,      VisualVibe::warmPaper,   VisualVibe::cyberMono,
        VisualVibe::inkBamboo, VisualVibe::sakuraCream, VisualVibe::amberSunset, VisualVibe::oceanMidnight};
    return cases;
}
// Renaming a theme here also changes the text it is stored under, so a preference saved with the
// old name no longer equals any raw value.
constexpr std::string_view rawValue(VisualVibe value) {
    switch (value) {
    case VisualVibe::swiss:
        return "极简瑞士";
    case VisualVibe::aurora:
        return "流光暗夜";
    case VisualVibe::warmPaper:
        return "暖纸手账";
    case VisualVibe::cyberMono:
        return "终端极客";
    case VisualVibe::inkBamboo:
        return "松烟墨韵";
    case VisualVibe::sakuraCream:
        return "樱花奶霜";
    case VisualVibe::amberSunset:
        return "琥珀日落";
    case VisualVibe::oceanMidnight:
        return "深海午夜";
    }
    return {};
}

// A Chinese tag line of two phrases.
constexpr std::string_view subtitle(VisualVibe value) {
    // The two phrases come as one literal with the separator included, so the caller gets a
    // finished line and has nothing to join.
    switch (value) {
    case VisualVibe::swiss:
        return "清爽克制 · 原生高效";
    case VisualVibe::aurora:
        return "流动光晕 · 紫蓝星云";
    case VisualVibe::warmPaper:
        return "温暖书纸 · 衬线阅读";
    case VisualVibe::cyberMono:
        return "等宽锐利 · 霓虹青绿";
    case VisualVibe::inkBamboo:
        return "东方竹青 · 宣纸护眼";
    case VisualVibe::sakuraCream:
        return "柔雾樱粉 · 轻盈奶霜";
    case VisualVibe::amberSunset:
        return "暖杏金沙 · 落日琥珀";
    case VisualVibe::oceanMidnight:
        return "冰川雾蓝 · 静谧专注";
    }
    return {};
}

// A theme is described by three parallel switches, rawValue, subtitle and symbol. A new one needs
// a branch in each besides its place in allCases; a forgotten branch yields an empty text.
constexpr std::string_view symbol(VisualVibe value) {
    switch (value) {
    case VisualVibe::swiss:
        return "square.grid.2x2";
    case VisualVibe::aurora:
        return "sparkles";
    case VisualVibe::warmPaper:
        return "book.pages";
    case VisualVibe::cyberMono:
        return "terminal";
    case VisualVibe::inkBamboo:
        return "leaf.fill";
    case VisualVibe::sakuraCream:
        return "camera.macro";
    case VisualVibe::amberSunset:
        return "sun.horizon.fill";
    case VisualVibe::oceanMidnight:
        return "water.waves";
    }
    return {};
}

// How often the accounts sync in the background; raw value in seconds.
enum class AutoSyncInterval { manual, oneMinute, threeMinutes, fiveMinutes, fifteenMinutes };
// Runs from manual through the intervals in rising order: 0, 60, 180, 300, 900. fromRawValue walks
// this span, so an interval left out could be stored as a number but not read back.
template <> inline std::span<const AutoSyncInterval> allCases<AutoSyncInterval>() {
    static constexpr AutoSyncInterval cases[] = {
        AutoSyncInterval::manual, AutoSyncInterval::oneMinute, AutoSyncInterval::threeMinutes,
        AutoSyncInterval::fiveMinutes, AutoSyncInterval::fifteenMinutes};
    return cases;
}
// The numbers do not depend on the enumerators' positions: fiveMinutes is at position 3 and gives
// 300. Reordering the enumeration leaves saved settings readable, while changing a number does
// not.
constexpr int rawValue(AutoSyncInterval value) {
    switch (value) {
    case AutoSyncInterval::manual:
        // Zero stands for no automatic sync, not for a period of no length, so code that computes
        // a delay from it has to treat it separately.
        return 0;
    case AutoSyncInterval::oneMinute:
        return 60;
    case AutoSyncInterval::threeMinutes:
        return 180;
    case AutoSyncInterval::fiveMinutes:
        return 300;
    case AutoSyncInterval::fifteenMinutes:
        return 900;
    }
    // For an int the empty braces mean 0, so a value outside the enumerators reads as `manual`.
    return {};
}
// Chinese labels; the three-language ones are localizedDisplayName() and localizedShortLabel().
constexpr std::string_view displayName(AutoSyncInterval value) {
    // The minutes are written out, not computed: fiveMinutes is 300 above and 5 here, so the
    // number and both labels have to change together. The "recommended" mark is only part of the
    // text and selects no default.
    switch (value) {
    case AutoSyncInterval::manual:
        return "仅手动收信";
    case AutoSyncInterval::oneMinute:
        return "每 1 分钟";
    case AutoSyncInterval::threeMinutes:
        return "每 3 分钟（推荐）";
    case AutoSyncInterval::fiveMinutes:
        return "每 5 分钟";
    case AutoSyncInterval::fifteenMinutes:
        return "每 15 分钟";
    }
    return {};
}
// The timed enumerations share this function name; scoped enumerations do not convert to one
// another, so the argument's type alone picks the overload.
constexpr std::string_view shortLabel(AutoSyncInterval value) {
    switch (value) {
    case AutoSyncInterval::manual:
        return "手动收信";
    case AutoSyncInterval::oneMinute:
        return "每1分钟自动";
    case AutoSyncInterval::threeMinutes:
        return "每3分钟自动";
    case AutoSyncInterval::fiveMinutes:
        return "每5分钟自动";
    case AutoSyncInterval::fifteenMinutes:
        return "每15分钟自动";
    }
    return {};
}

// How long a sent message waits so that it can be taken back; raw value in seconds.
enum class UndoSendDelay { off, fiveSeconds, tenSeconds };
// These cases also fix the numbers fromRawValue accepts for this type: 0, 5 and 10. A stored 7
// gives nullopt.
template <> inline std::span<const UndoSendDelay> allCases<UndoSendDelay>() {
    static constexpr UndoSendDelay cases[] = {UndoSendDelay::off, UndoSendDelay::fiveSeconds,
                                              UndoSendDelay::tenSeconds};
    return cases;
}
constexpr int rawValue(UndoSendDelay value) {
    switch (value) {
    case UndoSendDelay::off:
        return 0;
    case UndoSendDelay::fiveSeconds:
        return 5;
    case UndoSendDelay::tenSeconds:
        return 10;
    }
    // Gives 0, the number of `off`, so an unexpected value means no wait.
    return {};
}
// Chinese labels; the three-language ones are localizedDisplayName() and localizedShortLabel().
constexpr std::string_view displayName(UndoSendDelay value) {
    switch (value) {
    case UndoSendDelay::off:
        return "关闭（立即发送）";
    case UndoSendDelay::fiveSeconds:
        return "5 秒内可撤销（推荐）";
    case UndoSendDelay::tenSeconds:
        return "10 秒内可撤销";
    }
    return {};
}
// Gives only the bare choice without mentioning that sending can be undone, so it needs a heading
// or similar context beside it.
constexpr std::string_view shortLabel(UndoSendDelay value) {
    switch (value) {
    case UndoSendDelay::off:
        return "关闭";
    case UndoSendDelay::fiveSeconds:
        return "5 秒";
    case UndoSendDelay::tenSeconds:
        return "10 秒";
    }
    return {};
}

// When a selected message is marked read; raw value in seconds, -1 for never (by hand).
enum class AutoMarkReadDelay { immediate, twoSeconds, fiveSeconds, manual };
// `manual` stands last although its -1 is the lowest number, so the span is not sorted by raw
// value and must not be searched as if it were.
template <> inline std::span<const AutoMarkReadDelay> allCases<AutoMarkReadDelay>() {
    static constexpr AutoMarkReadDelay cases[] = {AutoMarkReadDelay::immediate, AutoMarkReadDelay::twoSeconds,
                                                  AutoMarkReadDelay::fiveSeconds, AutoMarkReadDelay::manual};
    return cases;
}
constexpr int rawValue(AutoMarkReadDelay value) {
    switch (value) {
    case AutoMarkReadDelay::immediate:
        return 0;
    case AutoMarkReadDelay::twoSeconds:
        return 2;
    case AutoMarkReadDelay::fiveSeconds:
        return 5;
    case AutoMarkReadDelay::manual:
        // Negative so that it cannot be mistaken for a delay, since 0 already belongs to
        // `immediate`. Test for it before using the number as a wait.
        return -1;
    }
    // Gives 0, which is the number of `immediate` and not the -1 of `manual`.
    return {};
}
// Chinese labels; the three-language ones are localizedDisplayName() and localizedShortLabel().
constexpr std::string_view displayName(AutoMarkReadDelay value) {
    switch (value) {
    case AutoMarkReadDelay::immediate:
        return "选中立即标为已读";
    case AutoMarkReadDelay::twoSeconds:
        return "停留 2 秒后标为已读";
    case AutoMarkReadDelay::fiveSeconds:
        return "停留 5 秒后标为已读";
    case AutoMarkReadDelay::manual:
        return "不自动标为已读（手动）";
    }
    return {};
}
// `immediate` and `manual` get words here because their raw values, 0 and -1, do not read as
// durations.
constexpr std::string_view shortLabel(AutoMarkReadDelay value) {
    switch (value) {
    case AutoMarkReadDelay::immediate:
        return "立即";
    case AutoMarkReadDelay::twoSeconds:
        return "2 秒";
    case AutoMarkReadDelay::fiveSeconds:
        return "5 秒";
    case AutoMarkReadDelay::manual:
        return "手动";
    }
    return {};
}

} // namespace tessary
