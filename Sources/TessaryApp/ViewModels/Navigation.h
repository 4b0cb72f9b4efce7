// Which mailbox or tool page the main window shows and what narrows its list, and the triggers
// that ask a view to act once (focus the search field, the find bar or the quick reply, scroll the
// list to the selection, open the correspondence). `show` is the one way to change mailbox; the
// list header's controls and the chrome change the rest through the intents below.
#pragma once

#include "ViewModels/AreaState.h"
#include "ViewModels/ViewModelEnumerations.h"
#include "ViewModels/ViewModelRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessary {

class AreaContext;
class ReaderArea;

class Navigation : public QObject {
    Q_OBJECT

public:
    // What the list does when the mailbox changes under it (the list area reads this one, so it is
    // made after it): its multi-selection ends, and for a tool page its pending reload is dropped.
    struct ListHooks {
        std::function<void()> endSelection;
        std::function<void()> dropPendingReload;
    };
    // Reloads through `context`; the find and quick-reply triggers follow `reader`'s open message.
    Navigation(AreaContext& context, const ReaderArea& reader, ListHooks list);

    // What showing a mailbox does to the account filter: `byTarget` clears it on the way to the
    // unified inbox and keeps it otherwise.
    enum class AccountFilter { byTarget, keep, clear };
    // Whether multi-selection ends with its checked rows; the palette's rows and the jumps to one
    // message keep it.
    enum class Checked { clear, keep };

    // The selection becomes `target`, the account filter and the checked rows follow the options,
    // then the list reloads for it; done once that reload has published.
    QCoro::Task<> show(SidebarSelection target, AccountFilter filter = AccountFilter::byTarget,
                       Checked checked = Checked::clear);
    // The list without its quick filter, and the unified inbox in place of the unread mailbox.
    void showAll();

    // The list header's filters; each reloads the list, also when the value stays.
    void filterBy(MessageQuickFilter filter);
    void filterByAccount(std::optional<Uuid> accountId);
    // The search text, quick filter and account filter back to none; the selection stays.
    void clearFilters();
    // Every keystroke of the search field; the main window schedules the debounced reload.
    void search(QString query);

    void setZenFocus(bool enabled);
    void toggleZenFocus() { setZenFocus(!m_isZenFocusMode); }

    // A tool page in place of the list: the multi-selection and the zen focus end, and neither a
    // pending automatic mark-as-read nor a list load still under way lands behind it.
    void openTool(WorkspaceToolPage page);

    // ---- Triggers: each asks a view to act once.
    // The find bar and the quick reply only while a message is open (here or in a reader window
    // in front).
    void triggerInEmailFind();
    void triggerQuickReplyFocus();
    std::int64_t focusInEmailFindTrigger() const { return m_focusInEmailFindTrigger; }
    std::int64_t focusQuickReplyTrigger() const { return m_focusQuickReplyTrigger; }
    std::int64_t focusSearchTrigger() const { return m_focusSearchTrigger; }
    std::int64_t keyboardScrollTrigger() const { return m_keyboardScrollTrigger; }
    std::int64_t expandCorrespondenceTrigger() const { return m_expandCorrespondenceTrigger; }
    void raiseFocusInEmailFindTrigger() { ++m_focusInEmailFindTrigger; emit focusInEmailFindTriggered(); }
    void raiseFocusQuickReplyTrigger() { ++m_focusQuickReplyTrigger; emit focusQuickReplyTriggered(); }
    void raiseFocusSearchTrigger() { ++m_focusSearchTrigger; emit focusSearchTriggered(); }
    void raiseKeyboardScrollTrigger() { ++m_keyboardScrollTrigger; emit keyboardScrollTriggered(); }
    void raiseExpandCorrespondenceTrigger() { ++m_expandCorrespondenceTrigger; emit expandCorrespondenceTriggered(); }

    // The core's changes of mailbox; none reloads, the caller does.
    // The unified inbox without an account filter (a workspace filled or emptied, another data
    // directory).
    void returnToUnifiedInbox();
    // The account is gone: its filter ends, and its own view or one of its folders gives way to the
    // unified inbox.
    void forgetAccount(const Uuid& accountId);
    // The folder is gone: while it is shown, its account's view takes its place.
    void forgetFolder(const std::string& folderId, const Uuid& accountId);
    // Folders renamed (old id, new id): the one shown stays shown under its new id.
    void followFolderRenames(const std::vector<std::pair<std::string, std::string>>& renamedIds);
    // A search over the unified inbox, with the quick filter and the account filter given.
    void searchUnifiedInbox(QString query, MessageQuickFilter filter, std::optional<Uuid> accountId);

signals:
    void changed();
    void focusInEmailFindTriggered();
    void focusQuickReplyTriggered();
    void focusSearchTriggered();
    void keyboardScrollTriggered();
    void expandCorrespondenceTriggered();

private:
    friend struct MailViewModelProbe;

    // Only the intents above change mailbox.
    TESSARY_AREA_OWN_STATE(SidebarSelection, selection, setSelection, changed) = SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox);
    TESSARY_AREA_STATE(MessageQuickFilter, quickFilter, setQuickFilter, changed) = MessageQuickFilter::all;
    TESSARY_AREA_STATE(std::optional<Uuid>, accountFilterId, setAccountFilterId, changed);
    TESSARY_AREA_STATE(QString, searchQuery, setSearchQuery, changed);
    TESSARY_AREA_STATE(bool, isZenFocusMode, setIsZenFocusMode, changed) = false;

    std::int64_t m_focusInEmailFindTrigger = 0;
    std::int64_t m_focusQuickReplyTrigger = 0;
    std::int64_t m_focusSearchTrigger = 0;
    std::int64_t m_keyboardScrollTrigger = 0;
    std::int64_t m_expandCorrespondenceTrigger = 0;

    AreaContext& m_context;
    const ReaderArea& m_reader;
    ListHooks m_list;
};

} // namespace tessary
