// What the main window's message list shows: the loaded rows, the rows the filters and the sort
// order leave and their sections, the per-row thread counts and highlights, the paging state, the
// multi-selection, the local changes not yet read back from the store, and the way back to the
// attachment centre; and the rows the list view draws, built from all of these. The view model's
// operations fill it; the list's controls change it through the intents below.
#pragma once

#include "Content/SmartContentExtractor.h"
#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "ViewModels/AreaState.h"
#include "ViewModels/MessageListModel.h"
#include "ViewModels/MessageRow.h"
#include "ViewModels/ViewModelRecords.h"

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
class Navigation;
class PreferencesArea;
class ReaderArea;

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
    // Its rows read the mailbox and search, the display preferences, the accounts and the open
    // message from these areas, which outlive it.
    MessageListArea(const Navigation& navigation, const PreferencesArea& preferences, const AccountsArea& accounts,
                    const ReaderArea& reader);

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

    const Navigation& m_navigation;
    const PreferencesArea& m_preferences;
    const AccountsArea& m_accounts;
    const ReaderArea& m_reader;
    MessageListModel m_model;
    // The card previews of the listed messages, by id, with the snippet each was made from.
    std::unordered_map<std::string, std::pair<std::string, QString>> m_previews;
};

} // namespace tessary
