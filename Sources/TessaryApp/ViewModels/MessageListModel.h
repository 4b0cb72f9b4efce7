// The rows of the message list: section headers, message cards, the load-older button and the
// bottom padding, each keyed by a stable id. A new list is applied by difference (removals,
// moves, insertions, changed rows), never by a reset, so the view's hover, scroll position and
// current row survive every reload. The list area builds the rows; the list view draws and
// measures them (and keeps the heights it measured).
#pragma once

#include "ViewModels/MessageRowInputs.h"

#include <QAbstractListModel>
#include <QString>

#include <optional>
#include <vector>

namespace tessary {

struct MessageListItem {
    enum class Kind { sectionHeader, message, loadOlder, bottomPadding };
    Kind kind = Kind::message;
    QString key;
    // Section headers: the header text. Every item: the index of its section (0 when flat).
    QString headerText;
    int section = 0;
    // Messages
    MessageRowInputs row;
    MessageRowDivider divider;
    QString preview;
    // The load-older button
    bool isLoadingOlder = false;

    bool operator==(const MessageListItem&) const = default;
};

class MessageListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole + 1, KindRole, MessageIdRole };

    explicit MessageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const MessageListItem& item(int row) const { return m_items[std::size_t(row)]; }
    const std::vector<MessageListItem>& items() const { return m_items; }
    // The row of a message, or -1.
    int rowOfMessage(const std::string& messageId) const;

    // Moves the rows to `items` by difference. Returns whether anything changed.
    bool apply(std::vector<MessageListItem> items);

    // Counters of the last apply, for tests: rows inserted, removed, moved and changed.
    struct ApplyStats {
        int inserted = 0;
        int removed = 0;
        int moved = 0;
        int changed = 0;
    };
    const ApplyStats& lastApplyStats() const { return m_stats; }

private:
    std::vector<MessageListItem> m_items;
    ApplyStats m_stats;
};

} // namespace tessary
