// The attachment centre's list: the loaded catalogue grouped by content, flattened into the entries
// the lazy list draws (a row per attachment or group, and a copy line per member of an unfolded
// group), and the list model over them.
#pragma once

#include "Models/AttachmentCategory.h"
#include "Models/MailAccount.h"

#include <QAbstractListModel>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessary {

// The copies of one content: every member shares the fingerprint; the first (the newest copy)
// stands for the group.
struct AttachmentContentGroup {
    std::string id;
    AttachmentCatalogItem primary;
    std::vector<AttachmentCatalogItem> items;

    bool operator==(const AttachmentContentGroup&) const = default;
};

// Groups in the order of their first member; members keep the catalogue's order. Two items are
// copies exactly when their fingerprints are equal.
std::vector<AttachmentContentGroup> attachmentContentGroups(const std::vector<AttachmentCatalogItem>& items);

// One entry of the list: an attachment row, or one copy line of an unfolded group's panel.
struct AttachmentCatalogEntry {
    enum class Kind { row, copy };
    Kind kind = Kind::row;
    AttachmentCatalogItem item;
    std::optional<MailAccount> account;
    QString accountLabel;
    int duplicateCount = 1;
    bool isGroupExpanded = false;
    bool canToggleGroup = false;
    std::string groupId;
    // Copy lines: the first and last of their panel.
    bool firstCopy = false;
    bool lastCopy = false;

    bool operator==(const AttachmentCatalogEntry&) const = default;
};

struct AttachmentCatalogueLayout {
    bool groupByContent = true;
    std::unordered_set<std::string> expandedFingerprints;
    // The item's account and its label ("" when the account is not among the accounts).
    std::function<std::optional<MailAccount>(const Uuid&)> accountOf;
    std::function<QString(const MailAccount&)> labelOf;
};

// What the list shows for the loaded items: flat rows, or a row per group followed, while the
// group is unfolded, by a copy line per member (the primary included).
std::vector<AttachmentCatalogEntry> attachmentCatalogEntries(const std::vector<AttachmentCatalogItem>& items,
                                                             const AttachmentCatalogueLayout& layout);

class AttachmentCatalogModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Applied by difference: the unchanged entries before and after the change stay, so unfolding
    // a group inserts its copy lines without disturbing the rest of the list.
    void setEntries(std::vector<AttachmentCatalogEntry> entries);
    const std::vector<AttachmentCatalogEntry>& entries() const { return m_entries; }
    const AttachmentCatalogEntry* entry(const QModelIndex& index) const;

private:
    std::vector<AttachmentCatalogEntry> m_entries;
};

} // namespace tessary
