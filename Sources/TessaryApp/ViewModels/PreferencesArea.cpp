// The preferences: their stored keys, how a stored value reads back, and the effect of each choice.
#include "ViewModels/PreferencesArea.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/DesktopServices.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

namespace tessary {

namespace {

// The preference keys. Three differ from the property's name.
namespace key {
// The constants carry the property names because the setter macro builds `key::name` from its
// argument. The texts are what is stored on disk: changing one orphans the saved value, and the
// preference then reads as absent.
constexpr auto listDensity = "tessary.listDensity";
constexpr auto listPreviewLines = "tessary.listPreviewLines";
constexpr auto groupListByDate = "tessary.groupListByDate";
constexpr auto showListAvatars = "tessary.showListAvatars";
constexpr auto showListSmartHighlights = "tessary.showListSmartHighlights";
constexpr auto showListAccountBadge = "tessary.showListAccountBadge";
constexpr auto listSubjectFirst = "tessary.listSubjectFirst";
constexpr auto groupByConversation = "tessary.groupByConversation";
// Kept as the enumeration's raw text, like the list density, appearance and visual vibe; changing
// a raw value makes a saved choice unreadable.
constexpr auto sortOrder = "tessary.sortOrder";
constexpr auto appearance = "tessary.appearance";
constexpr auto visualVibe = "tessary.visualVibe";
constexpr auto autoLoadRemoteImages = "tessary.autoLoadRemoteImages";
constexpr auto stripTrackingPixels = "tessary.stripTrackingPixels";
constexpr auto enableIMAPIdlePush = "tessary.enableIMAPIdlePush";
constexpr auto preferRichTextCompose = "tessary.preferRichTextCompose";
// The stored text lacks the "is" of the property; only the constant has to follow the property's
// name.
constexpr auto isAppLockEnabled = "tessary.appLockEnabled";
constexpr auto lockOnLaunch = "tessary.lockOnLaunch";
// Kept as a raw integer, like the undo-send delay and the sync interval, and read back through
// `timedCase`.
constexpr auto autoMarkReadDelay = "tessary.autoMarkReadDelay";
constexpr auto readerFontScale = "tessary.readerFontScale";
constexpr auto undoSendDelay = "tessary.undoSendDelay";
constexpr auto autoSyncInterval = "tessary.autoSyncInterval";
constexpr auto enableNewMailNotifications = "tessary.enableNotifications";
constexpr auto showDockUnreadBadge = "tessary.showDockBadge";
} // namespace key

QString keyText(const char* name) { return QString::fromLatin1(name); }

// Reads one stored value, or none when the key is absent.
class StoredPreferences {
public:
    // Asks `contains` first because QSettings returns an invalid QVariant for a missing key, which
    // would convert to false or 0 and hide the caller's fallback.
    std::optional<QVariant> value(const char* name) const {
        const QString k = keyText(name);
        if (!settings.contains(k)) return std::nullopt;
        return settings.value(k);
    }
    // `absent` counts only when the key is missing. A present value goes through QVariant's
    // conversion, so a stored "0" or "false" gives false even where the default is true.
    bool boolean(const char* name, bool absent) const {
        const auto stored = value(name);
        return stored ? stored->toBool() : absent;
    }
    // A stored value that is no integer reads like an absent one.
    std::optional<long long> integer(const char* name) const {
        const auto stored = value(name);
        if (!stored) return std::nullopt;
        bool ok = false;
        // `toLongLong` returns 0 on failure, which could pass for a real setting; `ok` tells the
        // two apart.
        const long long number = stored->toLongLong(&ok);
        return ok ? std::optional<long long>(number) : std::nullopt;
    }
    std::optional<std::string> text(const char* name) const {
        const auto stored = value(name);
        if (!stored) return std::nullopt;
        return stored->toString().toStdString();
    }

private:
    // A default-made QSettings finds its storage through the application's organization and
    // application names, so these must be set before a PreferencesArea is made. `store` uses the
    // same default, which is why reads and writes meet.
    QSettings settings;
};

// Opens its own QSettings for the one write; the object syncs when destroyed, so the value goes
// out to storage before this returns.
void store(const char* name, const QVariant& value) {
    QSettings settings;
    settings.setValue(keyText(name), value);
}

// Passes the length along, since a string_view need not end in a zero byte.
QString rawText(std::string_view raw) { return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())); }

// A seconds-valued enumeration read back: the case with that raw value, else the fallback.
template <typename E> E timedCase(std::optional<long long> stored, E fallback) {
    // The range is checked before the cast, as narrowing could turn a foreign number into a valid
    // case: with a 32-bit int, 4294967296 would become 0. An integer inside the range that matches
    // no case still ends at the fallback.
    if (!stored || *stored < INT_MIN || *stored > INT_MAX) return fallback;
    return fromRawValue<E>(static_cast<int>(*stored)).value_or(fallback);
}

} // namespace

// Fills the members straight from the settings and not through the setters, so loading writes
// nothing back, emits no signal and runs no effect such as restarting the sync scheduler or asking
// for notification permission. Both references are kept for the setters' effects and must outlive
// this object; `accounts` supplies the unread count for the dock badge.
PreferencesArea::PreferencesArea(AreaContext& context, const AccountsArea& accounts)
    : m_context(context), m_accounts(accounts) {
    const StoredPreferences stored;
    // Only the exact raw text of `compact` selects it; a missing key or unknown text reads as
    // comfortable.
    m_listDensity = stored.text(key::listDensity) == std::optional<std::string>(rawValue(ListDensity::compact))
                        ? ListDensity::compact
                        : ListDensity::comfortable;
    // Clamped while still a long long, so the cast to int cannot overflow. A stored 7 becomes 3
    // and -2 becomes 0; a missing or non-numeric value becomes 1, while a stored 0 stays 0.
    m_listPreviewLines = static_cast<int>(std::clamp(stored.integer(key::listPreviewLines).value_or(1), 0LL, 3LL));
    // The defaults given here and below reach installations that never stored a choice; changing
    // one leaves saved values in force.
    m_groupListByDate = stored.boolean(key::groupListByDate, true);
    m_showListAvatars = stored.boolean(key::showListAvatars, false);
    m_showListSmartHighlights = stored.boolean(key::showListSmartHighlights, false);
    m_showListAccountBadge = stored.boolean(key::showListAccountBadge, true);
    m_listSubjectFirst = stored.boolean(key::listSubjectFirst, false);
    m_groupByConversation = stored.boolean(key::groupByConversation, false);
    // Text that matches no sort order falls back to newest first.
    m_sortOrder = fromRawValue<MessageSortOrder>(stored.text(key::sortOrder).value_or(std::string()))
                      .value_or(MessageSortOrder::newest);
    {
        const auto text = stored.text(key::appearance);
        // Light and dark must match exactly; a missing key or other text follows the system.
        m_appearance = text == std::optional<std::string>(rawValue(AppAppearance::light))  ? AppAppearance::light
                       : text == std::optional<std::string>(rawValue(AppAppearance::dark)) ? AppAppearance::dark
                                                                                            : AppAppearance::system;
    }
    m_visualVibe = fromRawValue<VisualVibe>(stored.text(key::visualVibe).value_or(std::string()))
                       .value_or(VisualVibe::aurora);
    m_autoLoadRemoteImages = stored.boolean(key::autoLoadRemoteImages, true);
    m_stripTrackingPixels = stored.boolean(key::stripTrackingPixels, true);
    m_enableIMAPIdlePush = stored.boolean(key::enableIMAPIdlePush, true);
    m_preferRichTextCompose = stored.boolean(key::preferRichTextCompose, true);
    m_isAppLockEnabled = stored.boolean(key::isAppLockEnabled, false);
    m_lockOnLaunch = stored.boolean(key::lockOnLaunch, false);
    // The fallback covers three cases alike: a missing key, a value that is no integer and a
    // number without a case.
    m_autoMarkReadDelay = timedCase(stored.integer(key::autoMarkReadDelay), AutoMarkReadDelay::immediate);
    {
        // A scale outside 0.85 to 1.35 is replaced by 1.0, not moved to the nearest bound: 1.5
        // reads as 1.0 while 1.35 is kept. With no stored value `ok` stays false, which also gives
        // 1.0, and a NaN fails both comparisons.
        const auto scale = stored.value(key::readerFontScale);
        bool ok = false;
        const double value = scale ? scale->toDouble(&ok) : 1.0;
        m_readerFontScale = ok && value >= 0.85 && value <= 1.35 ? value : 1.0;
    }
    m_undoSendDelay = timedCase(stored.integer(key::undoSendDelay), UndoSendDelay::fiveSeconds);
    m_autoSyncInterval = timedCase(stored.integer(key::autoSyncInterval), AutoSyncInterval::threeMinutes);
    m_enableNewMailNotifications = stored.boolean(key::enableNewMailNotifications, true);
    m_showDockUnreadBadge = stored.boolean(key::showDockUnreadBadge, false);
}

// Every assignment stores the value; observers of its group hear only of a change; the effect runs
// every time.
#define TESSARY_PREFERENCE_SETTER(Type, name, setter, group, storedForm, effect)                             \
    void PreferencesArea::setter(Type value) {                                                               \
        const bool differs = !(m_##name == value);                                                           \
        m_##name = std::move(value);                                                                         \
        store(key::name, storedForm);                                                                        \
        if (differs) {                                                                                       \
            emit group();                                                                                    \
            emit changed();                                                                                  \
        }                                                                                                    \
        effect;                                                                                              \
    }

// The stored form names the member, not `value`, because `value` has been moved from by then. It
// must match what the constructor reads: raw text for enumerations read with `text`, raw integers
// for those read with `timedCase`. Order matters to listeners: the value is already stored when
// the group signal and then `changed` go out, but the effect runs after them, so a directly
// connected slot of `listChanged` runs before the derived caches are rebuilt for a new sort order.
// Setting the same value again emits nothing yet still restarts or rebuilds.
TESSARY_PREFERENCE_SETTER(ListDensity, listDensity, setListDensity, listChanged,
                          rawText(rawValue(m_listDensity)), {})
TESSARY_PREFERENCE_SETTER(int, listPreviewLines, setListPreviewLines, listChanged, m_listPreviewLines, {})
TESSARY_PREFERENCE_SETTER(bool, groupListByDate, setGroupListByDate, listChanged, m_groupListByDate, {})
TESSARY_PREFERENCE_SETTER(bool, showListAvatars, setShowListAvatars, listChanged, m_showListAvatars, {})
TESSARY_PREFERENCE_SETTER(bool, showListSmartHighlights, setShowListSmartHighlights, listChanged,
                          m_showListSmartHighlights, {})
TESSARY_PREFERENCE_SETTER(bool, showListAccountBadge, setShowListAccountBadge, listChanged,
                          m_showListAccountBadge, {})
TESSARY_PREFERENCE_SETTER(bool, listSubjectFirst, setListSubjectFirst, listChanged, m_listSubjectFirst, {})
TESSARY_PREFERENCE_SETTER(bool, groupByConversation, setGroupByConversation, listChanged,
                          m_groupByConversation, m_context.rebuildMessageDerivedCaches())
TESSARY_PREFERENCE_SETTER(MessageSortOrder, sortOrder, setSortOrder, listChanged,
                          rawText(rawValue(m_sortOrder)), m_context.rebuildMessageDerivedCaches())
TESSARY_PREFERENCE_SETTER(AppAppearance, appearance, setAppearance, appearanceChanged,
                          rawText(rawValue(m_appearance)), {})
TESSARY_PREFERENCE_SETTER(VisualVibe, visualVibe, setVisualVibe, appearanceChanged,
                          rawText(rawValue(m_visualVibe)), {})
TESSARY_PREFERENCE_SETTER(bool, autoLoadRemoteImages, setAutoLoadRemoteImages, readingChanged,
                          m_autoLoadRemoteImages, {})
TESSARY_PREFERENCE_SETTER(bool, stripTrackingPixels, setStripTrackingPixels, readingChanged,
                          m_stripTrackingPixels, {})
TESSARY_PREFERENCE_SETTER(bool, enableIMAPIdlePush, setEnableIMAPIdlePush, syncChanged, m_enableIMAPIdlePush,
                          m_context.restartIMAPIdleWatchers())
TESSARY_PREFERENCE_SETTER(bool, preferRichTextCompose, setPreferRichTextCompose, composeChanged,
                          m_preferRichTextCompose, {})
TESSARY_PREFERENCE_SETTER(bool, isAppLockEnabled, setIsAppLockEnabled, privacyChanged, m_isAppLockEnabled, {})
TESSARY_PREFERENCE_SETTER(bool, lockOnLaunch, setLockOnLaunch, privacyChanged, m_lockOnLaunch, {})
TESSARY_PREFERENCE_SETTER(AutoMarkReadDelay, autoMarkReadDelay, setAutoMarkReadDelay, readingChanged,
                          rawValue(m_autoMarkReadDelay), {})
TESSARY_PREFERENCE_SETTER(double, readerFontScale, setReaderFontScale, readingChanged, m_readerFontScale, {})
TESSARY_PREFERENCE_SETTER(UndoSendDelay, undoSendDelay, setUndoSendDelay, composeChanged,
                          rawValue(m_undoSendDelay), {})
TESSARY_PREFERENCE_SETTER(AutoSyncInterval, autoSyncInterval, setAutoSyncInterval, syncChanged,
                          rawValue(m_autoSyncInterval), m_context.restartAutoSyncScheduler())
TESSARY_PREFERENCE_SETTER(
    bool, enableNewMailNotifications, setEnableNewMailNotifications, notificationsChanged,
    m_enableNewMailNotifications,
    if (m_enableNewMailNotifications) m_context.desktop().notifications->requestAuthorizationIfNeeded())
TESSARY_PREFERENCE_SETTER(bool, showDockUnreadBadge, setShowDockUnreadBadge, notificationsChanged,
                          m_showDockUnreadBadge,
                          m_context.desktop().notifications->updateDockBadge(
                              m_accounts.unifiedInboxUnread(), m_showDockUnreadBadge))

#undef TESSARY_PREFERENCE_SETTER

} // namespace tessary
