// What the list column shows, derived from the loaded rows: conversations collapsed, the sort
// order, the sections and their header texts, the rows' highlights and the unread count.
#include "ViewModels/MessageListArea.h"

#include "Localization/L10n.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"
#include "ViewModels/DesignEnumerations.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/PreferencesArea.h"

#include <QDateTime>

#include <algorithm>

namespace tessary {

namespace {

// These keys name the sections that are not date groups, and localizedSectionTitle turns them into
// header text. They must differ from the raw values of MailDateGroup, which are tried first there.
constexpr auto unreadKey = "__unread__";
constexpr auto readKey = "__read__";
constexpr auto senderKey = "__sender_asc__";
constexpr auto largestKey = "__largest_first__";

// Messages without a usable subject are never grouped; accounts never share a conversation.
std::string conversationKey(const MailMessage& message) {
    const std::string subject = MailStore::normalizeThreadSubject(message.subject);
    // The id makes the key unique, so such a message stays a conversation of one.
    if (subject.empty()) return "single:" + message.id;
    // The account id is uppercased so that its letter case cannot split a conversation.
    return text::uppercased(message.accountId.string()) + "::" + subject;
}

// Today, yesterday, from seven days back (and anything in the future), else earlier, in local
// time. The day boundaries are found once per list, so that a row costs comparisons only.
class DateGroups {
public:
    explicit DateGroups(const QDateTime& now) {
        const QDate today = now.date();
        // Each boundary comes from startOfDay of its own date instead of adding 24 hours, because
        // a day on which the clocks change is shorter or longer.
        m_tomorrow = today.addDays(1).startOfDay().toMSecsSinceEpoch();
        m_today = today.startOfDay().toMSecsSinceEpoch();
        m_yesterday = today.addDays(-1).startOfDay().toMSecsSinceEpoch();
        // This boundary keeps the time of day: at 15:00 on a Wednesday, a message of the previous
        // Wednesday at 16:00 still counts as this week, one at 14:00 as earlier.
        const QDateTime weekAgo = now.addDays(-7);
        m_hasWeekAgo = weekAgo.isValid();
        if (m_hasWeekAgo) m_weekAgo = weekAgo.toMSecsSinceEpoch();
    }

    MailDateGroup operator()(Date date) const {
        const auto when = static_cast<qint64>(date.secondsSince1970 * 1000.0);
        // Each test has both bounds, so a date from tomorrow on fails the first two and reaches
        // the last line, where it passes as this week.
        if (when >= m_today && when < m_tomorrow) return MailDateGroup::today;
        if (when >= m_yesterday && when < m_today) return MailDateGroup::yesterday;
        if (!m_hasWeekAgo) return MailDateGroup::earlier;
        return when >= m_weekAgo ? MailDateGroup::thisWeek : MailDateGroup::earlier;
    }

private:
    qint64 m_today = 0;
    qint64 m_tomorrow = 0;
    qint64 m_yesterday = 0;
    qint64 m_weekAgo = 0;
    bool m_hasWeekAgo = false;
};

std::string senderSortKey(const MailMessage& message) {
    // An empty name counts as no name, so such senders sort by address among the others.
    const std::string& label = message.from.name && !message.from.name->empty() ? *message.from.name
                                                                                 : message.from.address;
    // Normalizing after lowercasing gives the same bytes to an accented letter stored as one code
    // point and to one stored as a letter plus a combining accent. The sort compares bytes, so
    // they would end up apart otherwise.
    return text::nfcNormalized(QString::fromStdString(label).toLower().toStdString());
}

std::vector<MessageSection> dateSections(const std::vector<MessageRow>& rows, bool oldestFirst) {
    const DateGroups dateGroup(QDateTime::currentDateTime());
    // The slot is the numeric value of the group, so MailDateGroup must keep to the values 0 to 3,
    // from newest to oldest. Rows keep their incoming order within a slot.
    std::vector<MessageRow> groups[4];
    for (const MessageRow& row : rows) groups[static_cast<int>(dateGroup(row->date))].push_back(row);
    std::vector<MessageSection> sections;
    for (int i = 0; i < 4; ++i) {
        // For oldest first the slots are walked backwards, 3, 2, 1, 0. Empty ones are skipped, so
        // no header stands without rows.
        const int index = oldestFirst ? 3 - i : i;
        if (groups[index].empty()) continue;
        sections.push_back({QString::fromUtf8(rawValue(static_cast<MailDateGroup>(index)).data()),
                            std::move(groups[index])});
    }
    return sections;
}

} // namespace

// Works out everything the list shows from messages() and the preferences, and publishes it at the
// end. It has to run again after a row is changed, as selectMessage does after patchRow, or the
// visible copies stay out of date.
void MessageListArea::rebuildMessageDerivedCaches() {
    std::vector<MessageRow> base;
    CountByMessageId threadCounts;
    if (!m_preferences.groupByConversation()) {
        base = messages();
    } else {
        std::unordered_map<std::string, std::pair<std::size_t, std::int64_t>> conversations; // row, size
        conversations.reserve(messages().size());
        for (const MessageRow& listed : messages()) {
            const MailMessage& message = *listed;
            // base.size() is the index the row gets if it is pushed next. When the key is already
            // known, try_emplace leaves the entry alone, and the entry still points at the
            // conversation's first row.
            auto [entry, first] = conversations.try_emplace(conversationKey(message), base.size(), 1);
            if (first) {
                base.push_back(listed);
                continue;
            }
            ++entry->second.second;
            // The first row carries its members' marks: a row of its own once a member adds one.
            MessageRow& row = base[entry->second.first];
            // Marks are only added, never taken back: for members read, unread, read, the second
            // makes the row unread and the third leaves it so.
            const bool unread = !message.isRead && row->isRead;
            const bool starred = message.isStarred && !row->isStarred;
            const bool attachments = message.hasAttachments && !row->hasAttachments;
            if (unread || starred || attachments) {
                row = row.with([&](MailMessage& merged) {
                    if (unread) merged.isRead = false;
                    if (starred) merged.isStarred = true;
                    if (attachments) merged.hasAttachments = true;
                });
            }
        }
        // This has to come before the sorting below, because the entries hold positions in base as
        // it was filled. Conversations of one message get no count.
        for (const auto& [key, entry] : conversations) {
            if (entry.second >= 2) threadCounts[base[entry.first]->id] = entry.second;
        }
    }

    std::vector<MessageSection> sections;
    switch (m_preferences.sortOrder()) {
    case MessageSortOrder::newest:
        // Nothing is sorted for this order: the rows keep the sequence of messages() within each
        // date group.
        sections = dateSections(base, false);
        break;
    case MessageSortOrder::oldest:
        // A stable sort keeps messages with equal dates in their incoming order, so rows do not
        // swap places between rebuilds.
        std::stable_sort(base.begin(), base.end(),
                         [](const MessageRow& a, const MessageRow& b) { return a->date < b->date; });
        sections = dateSections(base, true);
        break;
    case MessageSortOrder::unreadFirst: {
        // base is reordered too, not just split into sections, because it becomes the flat visible
        // list: read A, unread B, read C, unread D turn into B, D, A, C.
        std::stable_partition(base.begin(), base.end(), [](const MessageRow& row) { return !row->isRead; });
        std::vector<MessageRow> unread, read;
        for (const MessageRow& row : base) (row->isRead ? read : unread).push_back(row);
        if (!unread.empty()) sections.push_back({QString::fromLatin1(unreadKey), std::move(unread)});
        if (!read.empty()) sections.push_back({QString::fromLatin1(readKey), std::move(read)});
        break;
    }
    case MessageSortOrder::senderAsc: {
        // The key costs a lowercasing and a normalization, so it is made once per row and not in
        // every comparison.
        std::vector<std::pair<std::string, MessageRow>> keyed;
        keyed.reserve(base.size());
        // std::move is only a cast here. The row is emptied inside emplace_back, after the key has
        // been made from it.
        for (MessageRow& row : base) keyed.emplace_back(senderSortKey(*row), std::move(row));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            // Rows of one sender are ordered newest first.
            if (a.first != b.first) return a.first < b.first;
            return a.second->date > b.second->date;
        });
        base.clear();
        for (auto& entry : keyed) base.push_back(std::move(entry.second));
        // The section gets a copy, since base is still needed for the highlights and the visible
        // list.
        if (!base.empty()) sections.push_back({QString::fromLatin1(senderKey), base});
        break;
    }
    case MessageSortOrder::largestFirst:
        std::stable_sort(base.begin(), base.end(), [](const MessageRow& a, const MessageRow& b) {
            if (a->size != b->size) return a->size > b->size;
            return a->date > b->date;
        });
        if (!base.empty()) sections.push_back({QString::fromLatin1(largestKey), base});
        break;
    }

    // Highlights for the list use just the subject and the snippet, so no body is needed. The
    // reserved quarter is a starting capacity, not a limit.
    HighlightByMessageId highlights;
    highlights.reserve(base.size() / 4);
    for (const MessageRow& row : base) {
        if (auto highlight = SmartContentExtractor::codeOrTrackingNumber(row->subject, row->snippet))
            highlights.emplace(row->id, std::move(*highlight));
    }
    // Counted over the loaded messages, not the rows: three unread messages in one collapsed
    // conversation count as 3, though they show as one row.
    const auto unread = static_cast<std::int64_t>(
        std::count_if(messages().begin(), messages().end(),
                      [](const MessageRow& message) { return !message->isRead; }));

    // base is moved away here, so whatever reads it has to stand above this line.
    setVisibleMessages(std::move(base));
    setThreadCountByMessageId(std::move(threadCounts));
    // Sections compare by value here, so an identical rebuild notifies nothing.
    setGroupedMessages(std::move(sections));
    setPrimaryHighlightsByMessageId(std::move(highlights));
    setUnreadInCurrentList(unread);
}

std::vector<MessageRow> MessageListArea::orderedListMessages() const {
    // With date grouping on, the sections are joined in display order: today with A and B and
    // yesterday with C give A, B, C. The selection code relies on this matching the screen.
    if (!m_preferences.groupListByDate()) return visibleMessages();
    std::vector<MessageRow> ordered;
    for (const MessageSection& section : groupedMessages())
        ordered.insert(ordered.end(), section.items.begin(), section.items.end());
    return ordered;
}

QString MessageListArea::localizedSectionTitle(const QString& key, std::int64_t count) {
    // A section key is first tried as a date group, then as one of the keys above, and is
    // otherwise translated as it stands. The count appears only in the unread and read titles.
    if (const auto group = fromRawValue<MailDateGroup>(key.toStdString())) return localizedTitle(*group);
    const L10n& l10n = L10n::shared();
    if (key == QLatin1String(unreadKey)) return l10n.t(QStringLiteral("未读邮件 (%1)"), count);
    if (key == QLatin1String(readKey)) return l10n.t(QStringLiteral("已读邮件 (%1)"), count);
    if (key == QLatin1String(senderKey)) return l10n.t(QStringLiteral("按发件人 A–Z 排序"));
    if (key == QLatin1String(largestKey)) return l10n.t(QStringLiteral("按邮件大小排序（大 → 小）"));
    return l10n.t(key);
}

} // namespace tessary
