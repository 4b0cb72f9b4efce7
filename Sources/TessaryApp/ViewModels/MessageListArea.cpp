// The message list's intents, and its rows.
#include "ViewModels/MessageListArea.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"

#include <string_view>

namespace tessary {

// Keeps the message list's rows as shared objects and turns them into the items the list view
// draws. A reload or a patch gives a new object only to a message that differs, so unchanged rows
// keep their identity across the loaded list, the visible list and the sections. Loading sets the
// loaded list alone; the visible list and the sections, which the drawing step reads, follow once
// the derived caches are rebuilt. That step then lays out headers, rows and footers in order and
// hands them to the model, which matches them to the old ones by key.
MessageListArea::MessageListArea(AreaContext& context, Areas areas)
    : m_context(context), m_navigation(areas.navigation), m_preferences(areas.preferences), m_accounts(areas.accounts),
      m_reader(areas.reader), m_workspace(areas.workspace) {}

MessageListArea::~MessageListArea() { cancelTask(m_searchDebounceTask); }

void MessageListArea::endSelection() {
    setIsSelectionMode(false);
    setCheckedMessageIds({});
}

// A folder selection yields that folder and an account selection its inbox; other selections yield
// none, as do demo accounts and accounts or folders that can't be found.
std::optional<PaginationTarget> MessageListArea::activeFolderForPagination() const {
    using Kind = SidebarSelection::Kind;
    if (m_navigation.selection().kind() == Kind::folder) {
        // The id is read unchecked, which relies on a folder selection carrying one.
        const auto found = m_accounts.folder(*m_navigation.selection().folderId());
        if (!found) return std::nullopt;
        const auto owner = m_accounts.account(found->accountId);
        if (!owner || owner->isDemo) return std::nullopt;
        return PaginationTarget{*found, *owner};
    }
    if (m_navigation.selection().kind() == Kind::account) {
        const Uuid id = *m_navigation.selection().accountId();
        const auto owner = m_accounts.account(id);
        if (!owner || owner->isDemo) return std::nullopt;
        const auto folders = m_accounts.foldersByAccount().find(id);
        if (folders == m_accounts.foldersByAccount().end()) return std::nullopt;
        for (const MailFolder& candidate : folders->second) {
            if (candidate.role == FolderRole::inbox) return PaginationTarget{candidate, *owner};
        }
    }
    return std::nullopt;
}

void MessageListArea::startSelectionWith(const std::string& messageId) {
    setIsSelectionMode(true);
    // The set is copied so that the change goes through the setter. Rows already checked stay
    // checked, and checking the same one twice makes no difference.
    auto checked = m_checkedMessageIds;
    checked.insert(messageId);
    setCheckedMessageIds(std::move(checked));
}

void MessageListArea::dismissAttachmentReturn() { setAttachmentReturnContext(std::nullopt); }

std::optional<AttachmentReturnContext> MessageListArea::takeRestoredAttachmentFilter() {
    // Copied out before the stored value is cleared, so a second call gets nothing.
    std::optional<AttachmentReturnContext> restored = m_restoredAttachmentFilter;
    if (restored) setRestoredAttachmentFilter(std::nullopt);
    return restored;
}

void MessageListArea::patchRows(const std::function<bool(const MailMessage&)>& picks,
                                const std::function<void(MailMessage&)>& change) {
    // Maps the address of each replaced object to its successor. The old objects stay alive in
    // m_messages until setMessages, so no new row can take an address used as a key here.
    std::unordered_map<const MailMessage*, MessageRow> replaced;
    std::vector<MessageRow> rows = m_messages;
    for (MessageRow& row : rows) {
        if (!picks(*row)) continue;
        // The object is shared with the other lists, so the change is made on a copy. If it alters
        // nothing, the old object stays.
        MailMessage patched = *row;
        change(patched);
        if (patched == *row) continue;
        MessageRow next(std::move(patched));
        // Must come before the row is reassigned, since the key is the old object's address.
        replaced.emplace(row.get(), next);
        row = std::move(next);
    }
    if (replaced.empty()) return;
    // The visible list and the sections hold the same objects, except a collapsed conversation's
    // first row, which carries its members' marks and is made again when the caches are rebuilt.
    const auto follow = [&](std::vector<MessageRow>& list) {
        bool followed = false;
        for (MessageRow& row : list) {
            if (const auto found = replaced.find(row.get()); found != replaced.end()) {
                row = found->second;
                followed = true;
            }
        }
        return followed;
    };
    std::vector<MessageRow> visible = m_visibleMessages;
    std::vector<MessageSection> sections = m_groupedMessages;
    const bool visibleFollowed = follow(visible);
    bool sectionsFollowed = false;
    // The call to follow stands left of the || so that it runs for every section; the other way
    // round, sections after the first match would keep their old rows.
    for (MessageSection& section : sections) sectionsFollowed = follow(section.items) || sectionsFollowed;
    setMessages(std::move(rows));
    if (visibleFollowed) setVisibleMessages(std::move(visible));
    if (sectionsFollowed) setGroupedMessages(std::move(sections));
}

void MessageListArea::setLoadedMessages(std::vector<MailMessage> loaded) {
    // The keys view ids inside the current rows and the values point into m_messages, so the map
    // is good only until setMessages below.
    std::unordered_map<std::string_view, const MessageRow*> listed;
    listed.reserve(m_messages.size());
    for (const MessageRow& row : m_messages) listed.emplace(row->id, &row);
    std::vector<MessageRow> rows;
    rows.reserve(loaded.size());
    for (MailMessage& message : loaded) {
        const auto found = listed.find(message.id);
        // With A and B listed and A, a changed B and C loaded, A keeps its object while B and C
        // get new ones. Order follows the loaded list, and rows missing from it drop out.
        if (found != listed.end() && **found->second == message)
            rows.push_back(*found->second);
        else
            rows.emplace_back(std::move(message));
    }
    setMessages(std::move(rows));
}

void MessageListArea::patchRow(const std::string& messageId,
                               const std::function<void(MailMessage&)>& change) {
    patchRows([&](const MailMessage& message) { return message.id == messageId; }, change);
}

bool MessageListArea::refreshModel() {
    const MessageRowSources sources(*this, m_navigation, m_preferences, m_accounts, m_reader);
    std::vector<MessageListItem> items;
    // Filled only with the rows listed this time, so previews of messages that have left the list
    // are dropped when it replaces m_previews.
    std::unordered_map<std::string, std::pair<std::string, QString>> previews;
    const auto preview = [&](const MailMessage& message) {
        const auto found = m_previews.find(message.id);
        // A cached text is reused only while the snippet it was made from is unchanged.
        QString text = found != m_previews.end() && found->second.first == message.snippet
                           ? found->second.second
                           : cardPreviewText(message.snippet);
        previews[message.id] = {message.snippet, text};
        return text;
    };
    const auto addRows = [&](const std::vector<MessageRow>& section, int sectionIndex) {
        for (std::size_t i = 0; i < section.size(); ++i) {
            MessageListItem item;
            item.kind = MessageListItem::Kind::message;
            // The prefix keeps message keys apart from section and footer keys: id 42 becomes
            // "message:42".
            item.key = QStringLiteral("message:") + QString::fromStdString(section[i]->id);
            item.section = sectionIndex;
            item.row = makeMessageRowInputs(sources, section[i]);
            // Looks no further than its own section: in sections of two and three rows, the second
            // row has no next id although another section follows.
            const std::optional<std::string> next =
                i + 1 < section.size() ? std::optional(section[i + 1]->id) : std::nullopt;
            item.divider = makeMessageRowDivider(sources, section[i], next);
            item.preview = preview(section[i]);
            items.push_back(std::move(item));
        }
    };
    if (m_preferences.groupListByDate()) {
        int index = 0;
        for (const MessageSection& section : m_groupedMessages) {
            MessageListItem header;
            header.kind = MessageListItem::Kind::sectionHeader;
            header.key = QStringLiteral("section:") + section.title;
            header.section = index;
            header.headerText = localizedSectionTitle(section.title, std::int64_t(section.items.size()));
            header.row.vibe = m_preferences.visualVibe();
            items.push_back(std::move(header));
            addRows(section.items, index);
            ++index;
        }
    } else {
        addRows(m_visibleMessages, 0);
    }
    // Older rows the store holds page in under any filter; the server pages a folder's whole list.
    if (m_hasOlderStoredMessages ||
        (activeFolderForPagination() && m_navigation.searchQuery().isEmpty() &&
         m_navigation.quickFilter() == MessageQuickFilter::all)) {
        MessageListItem older;
        older.kind = MessageListItem::Kind::loadOlder;
        older.key = QStringLiteral("footer:loadOlder");
        // Joins the last row's section, or 0 when the list is empty.
        older.section = items.empty() ? 0 : items.back().section;
        older.isLoadingOlder = m_isLoadingOlderMessages;
        items.push_back(std::move(older));
    }
    // Added on every refresh, so the model holds at least this item even with no messages.
    MessageListItem padding;
    padding.kind = MessageListItem::Kind::bottomPadding;
    padding.key = QStringLiteral("footer:padding");
    padding.section = items.empty() ? 0 : items.back().section;
    items.push_back(std::move(padding));

    // Swapped in only now, because the preview lambda reads the old cache while rows are being
    // built.
    m_previews = std::move(previews);
    return m_model.apply(std::move(items));
}

} // namespace tessary
