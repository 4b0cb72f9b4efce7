#include "ViewModels/MessageListModel.h"

#include <unordered_set>

namespace tessary {

MessageListModel::MessageListModel(QObject* parent) : QAbstractListModel(parent) {}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const MessageListItem& entry = m_items[std::size_t(index.row())];
    switch (role) {
    case KeyRole:
        return entry.key;
    case KindRole:
        return int(entry.kind);
    case MessageIdRole:
        return entry.kind == MessageListItem::Kind::message ? QString::fromStdString(entry.row.message->id)
                                                            : QString();
    case Qt::DisplayRole:
        return entry.kind == MessageListItem::Kind::message
                   ? QString::fromStdString(entry.row.message->subject)
                   : entry.headerText;
    default:
        return {};
    }
}

int MessageListModel::rowOfMessage(const std::string& messageId) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].kind == MessageListItem::Kind::message && m_items[i].row.message->id == messageId)
            return int(i);
    return -1;
}

bool MessageListModel::apply(std::vector<MessageListItem> items) {
    m_stats = {};
    std::unordered_set<QString> wanted;
    wanted.reserve(items.size());
    for (const MessageListItem& entry : items)
        wanted.insert(entry.key);

    // Removals, as contiguous ranges from the end.
    for (int i = int(m_items.size()) - 1; i >= 0;) {
        if (wanted.contains(m_items[std::size_t(i)].key)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !wanted.contains(m_items[std::size_t(first - 1)].key))
            --first;
        beginRemoveRows({}, first, i);
        m_items.erase(m_items.begin() + first, m_items.begin() + i + 1);
        endRemoveRows();
        m_stats.removed += i - first + 1;
        i = first - 1;
    }

    // Every remaining row is wanted: walk the new order, moving or inserting as needed.
    std::unordered_set<QString> held;
    held.reserve(m_items.size());
    for (const MessageListItem& entry : m_items)
        held.insert(entry.key);
    // The row at `i` becomes `next`. An equal row takes the new one's objects too, so that it holds
    // the list's rows; only a different one is reported as changed.
    const auto takeRow = [this](std::size_t i, MessageListItem next) {
        const bool same = m_items[i] == next;
        m_items[i] = std::move(next);
        if (same) return;
        const QModelIndex changed = index(int(i));
        emit dataChanged(changed, changed);
        ++m_stats.changed;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        MessageListItem& next = items[i];
        if (i < m_items.size() && m_items[i].key == next.key) {
            takeRow(i, std::move(next));
            continue;
        }
        std::size_t found = i + 1;
        while (found < m_items.size() && m_items[found].key != next.key)
            ++found;
        if (found < m_items.size()) {
            beginMoveRows({}, int(found), int(found), {}, int(i));
            MessageListItem moving = std::move(m_items[found]);
            m_items.erase(m_items.begin() + std::ptrdiff_t(found));
            m_items.insert(m_items.begin() + std::ptrdiff_t(i), std::move(moving));
            endMoveRows();
            ++m_stats.moved;
            takeRow(i, std::move(next));
            continue;
        }
        // A run of new rows goes in as one insertion: the view lays its rows out once per change,
        // not once per row. The run ends at the next row the list already holds.
        std::size_t end = i + 1;
        while (end < items.size() && !held.contains(items[end].key))
            ++end;
        beginInsertRows({}, int(i), int(end - 1));
        m_items.insert(m_items.begin() + std::ptrdiff_t(i), std::make_move_iterator(items.begin() + std::ptrdiff_t(i)),
                       std::make_move_iterator(items.begin() + std::ptrdiff_t(end)));
        endInsertRows();
        m_stats.inserted += int(end - i);
        i = end - 1;
    }
    return m_stats.inserted + m_stats.removed + m_stats.moved + m_stats.changed > 0;
}

} // namespace tessary
