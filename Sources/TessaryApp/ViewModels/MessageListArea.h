// What the main window's message list shows: the loaded rows, the rows the filters and the sort
// order leave and their sections, the per-row thread counts and highlights, the paging state, the
// multi-selection, the local changes not yet read back from the store, and the way back to the
// attachment centre; and the rows the list view draws, built from all of these. Its operations
// load the list (MessageListArea+Loading.cpp), order it (+Ordering.cpp), search (+Search.cpp),
// select a message for the reader (+Selection.cpp) and choose rows (+MultiSelection.cpp).
#pragma once

#include "Content/SmartContentExtractor.h"
#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "ViewModels/AreaState.h"
#include "ViewModels/MessageListModel.h"
#include "ViewModels/MessageRow.h"
#include "Models/SavedSearchView.h"
#include "Platform/Uuid.h"
#include "ViewModels/ViewModelEnumerations.h"
#include "ViewModels/ViewModelRecords.h"
#include "ViewModels/ViewModelTasks.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessary {

class AccountsArea;
class AreaContext;
class Navigation;
class PreferencesArea;
class ReaderArea;
class WorkspaceArea;

// One section of the message list.
struct MessageSection {
    QString title;
    std::vector<MessageRow> items;

    bool operator==(const MessageSection&) const = default;
};

using CountByMessageId = std::unordered_map<std::string, std::int64_t>;
using HighlightByMessageId = std::unordered_map<std::string, SmartHighlight>;
using PatchByMessageId = std::unordered_map<std::string, MessageMutationPatch>;

// The folder older mail can be fetched into from the server for the current selection.
struct PaginationTarget {
    MailFolder folder;
    MailAccount account;
};

class MessageListArea : public QObject {
    Q_OBJECT

public:
    // Loads through `context`; its rows read the mailbox and search of `navigation` (which its
    // search and moves change), the display preferences, the accounts and the open message of
    // `reader` (which selecting fills); saved searches are `workspace`'s. All outlive it.
    struct Areas {
        Navigation& navigation;
        const PreferencesArea& preferences;
        const AccountsArea& accounts;
        ReaderArea& reader;
        WorkspaceArea& workspace;
    };
    MessageListArea(AreaContext& context, Areas areas);
    // The search debounce asleep ends on the next turn of the event loop.
    ~MessageListArea() override;

    // The rows the list view shows, as the last refreshModel() left them.
    MessageListModel& model() { return m_model; }
    const MessageListModel& model() const { return m_model; }
    // Builds the rows from the list's state, the selection, the search and the display preferences
    // and applies them to the model by difference. Returns whether any row changed.
    bool refreshModel();

    // A card's "select" menu item: multi-selection starts (or goes on) with this row checked.
    void startSelectionWith(const std::string& messageId);
    // The attachment banner's close button: the banner goes, the search and its results stay.
    void dismissAttachmentReturn();
    // The attachment centre, when it appears, takes the filter it is to come back with; once.
    std::optional<AttachmentReturnContext> takeRestoredAttachmentFilter();
    // Multi-selection ends with no row checked.
    void endSelection();

    // The folder older mail can be fetched into from the server for the current selection.
    std::optional<PaginationTarget> activeFolderForPagination() const;
    // The header text of a section key of `groupedMessages`.
    static QString localizedSectionTitle(const QString& key, std::int64_t count);

    // ---- Loading (MessageListArea+Loading.cpp)
    // Re-queries the current selection's messages; the last reload started publishes.
    QCoro::Task<> reloadMessages();
    // The next page of older rows of the list: from the store while it holds more, else (for a
    // pageable folder) from the server.
    QCoro::Task<> loadOlderMessagesInCurrentFolder();
    // A tool page takes the list's place: the debounced search and a reload still under way land
    // nowhere.
    void dropPendingReload();

    // ---- Ordering (MessageListArea+Ordering.cpp)
    // visibleMessages, groupedMessages, thread counts, row highlights and the unread count from
    // `messages` under the sort order and conversation grouping.
    void rebuildMessageDerivedCaches();
    // The rows in the order the user sees them (sections concatenated when grouped by date).
    std::vector<MessageRow> orderedListMessages() const;

    // ---- Search (MessageListArea+Search.cpp): the debounced reload behind the search field, the
    // sender filter, the attachment centre's search and the way back, correspondence, saved searches.
    void scheduleSearchReload();
    void filterBySender(const QString& address);
    void searchMessagesWithAttachments(AttachmentCategory category, const QString& search,
                                       std::optional<Uuid> accountId);
    void returnToAttachmentsFromSearch();
    void searchRelatedCorrespondence(const QString& term);
    void openCorrespondence(const MailMessage& message);
    QCoro::Task<> saveCurrentSearch(QString name);
    void applySavedSearch(const SavedSearchView& search);
    QCoro::Task<> deleteSavedSearch(SavedSearchView search);

    // ---- Selecting and reading (MessageListArea+Selection.cpp)
    // Makes the message the selected one and fills the reader with it. None clears the reader.
    QCoro::Task<> selectMessage(std::optional<std::string> messageId, bool autoMarkRead = true);
    // A message completed with its bodies, one attachment's bytes, the standalone reader's thread
    // and correspondence, and the smart highlights of a message.
    QCoro::Task<MailMessage> hydrateMessageIfNeeded(MailMessage message);
    QCoro::Task<std::optional<MailAttachment>> loadAttachmentBlob(std::string attachmentId);
    struct ThreadAndCorrespondence {
        std::vector<MailMessage> thread;
        std::vector<MailMessage> correspondence;
    };
    QCoro::Task<ThreadAndCorrespondence> fetchThreadAndCorrespondence(MailMessage message);
    static std::vector<SmartHighlight> computeHighlights(const MailMessage& message);

    // ---- Single and multi-selection (MessageListArea+MultiSelection.cpp): clicks with Shift and
    // Ctrl (the platform's Command), the check boxes, keyboard ranges and moving to the previous
    // or next message.
    void toggleSelectionMode();
    void toggleChecked(const std::string& messageId);
    void handleMessageClick(const MailMessage& message, Qt::KeyboardModifiers modifiers);
    void extendSelectionByKeyboard(int offset);
    void selectAllVisibleMessages();
    void clearCheckedMessages();
    bool canSelectPreviousMessage() const;
    bool canSelectNextMessage() const;
    QCoro::Task<> selectAdjacentMessage(int offset);
    // The message shown in the list and the reader, the list changed to the unified inbox when it
    // does not hold it.
    QCoro::Task<> jumpToMessage(std::string messageId);

    // Every loaded message `picks` chooses gets `change`. One that it alters becomes a new row,
    // the one object the loaded list, the visible list and the sections hold for it from then on;
    // every other row stays the object it was.
    void patchRows(const std::function<bool(const MailMessage&)>& picks,
                   const std::function<void(MailMessage&)>& change);
    void patchRow(const std::string& messageId, const std::function<void(MailMessage&)>& change);
    // A reload's rows: a message equal to the one listed keeps its object.
    void setLoadedMessages(std::vector<MailMessage> loaded);

signals:
    void changed();

private:
    friend struct MailViewModelProbe;

    TESSARY_AREA_STATE(std::vector<MessageRow>, messages, setMessages, changed);
    TESSARY_AREA_STATE(std::vector<MessageRow>, visibleMessages, setVisibleMessages, changed);
    TESSARY_AREA_STATE(std::vector<MessageSection>, groupedMessages, setGroupedMessages, changed);
    TESSARY_AREA_STATE(CountByMessageId, threadCountByMessageId, setThreadCountByMessageId, changed);
    TESSARY_AREA_STATE(HighlightByMessageId, primaryHighlightsByMessageId, setPrimaryHighlightsByMessageId, changed);
    TESSARY_AREA_STATE(std::int64_t, unreadInCurrentList, setUnreadInCurrentList, changed) = 0;
    TESSARY_AREA_STATE(bool, isLoadingOlderMessages, setIsLoadingOlderMessages, changed) = false;
    // The store holds rows of the current list below the last one loaded.
    TESSARY_AREA_STATE(bool, hasOlderStoredMessages, setHasOlderStoredMessages, changed) = false;
    TESSARY_AREA_STATE(bool, isSelectionMode, setIsSelectionMode, changed) = false;
    TESSARY_AREA_STATE(std::unordered_set<std::string>, checkedMessageIds, setCheckedMessageIds, changed);
    TESSARY_AREA_STATE(std::optional<std::string>, selectionAnchorId, setSelectionAnchorId, changed);
    TESSARY_AREA_STATE(PatchByMessageId, messageMutationPatches, setMessageMutationPatches, changed);
    TESSARY_AREA_STATE(std::optional<AttachmentReturnContext>, attachmentReturnContext, setAttachmentReturnContext, changed);
    TESSARY_AREA_STATE(std::optional<AttachmentReturnContext>, restoredAttachmentFilter, setRestoredAttachmentFilter, changed);

    QCoro::Task<> refreshRelatedThread(std::string messageId);
    // What the list shows; another list starts again at one page of rows.
    struct ListWindowKey {
        SidebarSelection selection = SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox);
        MessageQuickFilter quickFilter = MessageQuickFilter::all;
        std::optional<Uuid> accountFilterId;
        QString searchQuery;
        bool operator==(const ListWindowKey&) const = default;
    };
    ListWindowKey currentListWindowKey() const;
    std::optional<ListWindowKey> m_listWindowKey;
    // How many rows of the store's order the list loads: a page more for every store page of
    // older mail.
    int m_listRowLimit = 0;
    std::uint64_t m_reloadGeneration = 0;
    std::optional<TaskHandle> m_searchDebounceTask;
    // The message whose body is being loaded from the server: that load fills the reader.
    std::optional<std::string> m_loadingDetailMessageId;

    AreaContext& m_context;
    Navigation& m_navigation;
    const PreferencesArea& m_preferences;
    const AccountsArea& m_accounts;
    ReaderArea& m_reader;
    WorkspaceArea& m_workspace;
    MessageListModel m_model;
    // The card previews of the listed messages, by id, with the snippet each was made from.
    std::unordered_map<std::string, std::pair<std::string, QString>> m_previews;
};

} // namespace tessary
