// The user's preferences: each read once when the view model is made, stored under its "tessary."
// key on every choice, then its effect runs through the area context (the list's order, the
// background loops, the notifications).
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QObject>

#include <utility>

namespace tessary {

class AccountsArea;
class AreaContext;

// A preference: its getter, and the choice a view makes (`setter`), which stores every value,
// tells observers only of a change and runs the effect every time.
#define TESSARY_PREFERENCE(Type, name, setter)                                                                \
public:                                                                                                    \
    const Type& name() const { return m_##name; }                                                          \
    void setter(Type value);                                                                               \
                                                                                                           \
private:                                                                                                   \
    Type m_##name

class PreferencesArea : public QObject {
    Q_OBJECT

public:
    // Reads the stored preferences; the effects run through `context`, and the launcher badge
    // counts `accounts`' unread mail; both outlive the area.
    PreferencesArea(AreaContext& context, const AccountsArea& accounts);

    PreferencesArea(const PreferencesArea&) = delete;
    PreferencesArea& operator=(const PreferencesArea&) = delete;

signals:
    // One signal per group of preferences, for the views that show that group; `changed` follows
    // each of them, for whoever follows every preference.
    void appearanceChanged();    // appearance, visual theme
    void listChanged();          // the list's density, lines, grouping, badges, conversations, order
    void readingChanged();       // remote images, tracking pixels, automatic reading, text size
    void composeChanged();       // rich-text composing, the undo-send delay
    void syncChanged();          // IDLE push, the automatic sync interval
    void notificationsChanged(); // new-mail notifications, the launcher badge
    void privacyChanged();       // the privacy lock and locking at launch
    void changed();

private:
    TESSARY_PREFERENCE(ListDensity, listDensity, setListDensity);
    TESSARY_PREFERENCE(int, listPreviewLines, setListPreviewLines);
    TESSARY_PREFERENCE(bool, groupListByDate, setGroupListByDate);
    TESSARY_PREFERENCE(bool, showListAvatars, setShowListAvatars);
    TESSARY_PREFERENCE(bool, showListSmartHighlights, setShowListSmartHighlights);
    TESSARY_PREFERENCE(bool, showListAccountBadge, setShowListAccountBadge);
    TESSARY_PREFERENCE(bool, listSubjectFirst, setListSubjectFirst);
    TESSARY_PREFERENCE(bool, groupByConversation, setGroupByConversation);
    TESSARY_PREFERENCE(MessageSortOrder, sortOrder, setSortOrder);
    TESSARY_PREFERENCE(AppAppearance, appearance, setAppearance);
    TESSARY_PREFERENCE(VisualVibe, visualVibe, setVisualVibe);
    TESSARY_PREFERENCE(bool, autoLoadRemoteImages, setAutoLoadRemoteImages);
    TESSARY_PREFERENCE(bool, stripTrackingPixels, setStripTrackingPixels);
    TESSARY_PREFERENCE(bool, enableIMAPIdlePush, setEnableIMAPIdlePush);
    TESSARY_PREFERENCE(bool, preferRichTextCompose, setPreferRichTextCompose);
    // The views switch it through LockArea::toggleEnabled(), which asks the owner first.
    TESSARY_PREFERENCE(bool, isAppLockEnabled, setIsAppLockEnabled);
    TESSARY_PREFERENCE(bool, lockOnLaunch, setLockOnLaunch);
    TESSARY_PREFERENCE(AutoMarkReadDelay, autoMarkReadDelay, setAutoMarkReadDelay);
    TESSARY_PREFERENCE(double, readerFontScale, setReaderFontScale);
    TESSARY_PREFERENCE(UndoSendDelay, undoSendDelay, setUndoSendDelay);
    TESSARY_PREFERENCE(AutoSyncInterval, autoSyncInterval, setAutoSyncInterval);
    TESSARY_PREFERENCE(bool, enableNewMailNotifications, setEnableNewMailNotifications);
    TESSARY_PREFERENCE(bool, showDockUnreadBadge, setShowDockUnreadBadge);

    AreaContext& m_context;
    const AccountsArea& m_accounts;
};

#undef TESSARY_PREFERENCE

} // namespace tessary
