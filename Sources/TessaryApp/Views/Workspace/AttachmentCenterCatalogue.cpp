/*
 * Turns the loaded attachments into a flat list of entries and feeds that list to the view with as
 * few change signals as it can. Items are first bucketed by content fingerprint, then flattened
 * into rows and, for unfolded groups, copy lines. The model compares the new entries with the ones
 * it holds and replaces just the stretch between the common start and the common end. The order of
 * the input items decides the order of everything after it.
 */
#include "Views/Workspace/AttachmentCenterCatalogue.h"

#include <algorithm>
#include <unordered_map>

namespace tessary {

std::vector<AttachmentContentGroup> attachmentContentGroups(const std::vector<AttachmentCatalogItem>& items) {
    std::vector<AttachmentContentGroup> groups;
    std::unordered_map<std::string, std::size_t> indexByFingerprint;
    for (const AttachmentCatalogItem& item : items) {
        // The map stores positions, not pointers, because the vector may move its groups as it
        // grows. For a new fingerprint, groups.size() is exactly where the next push_back lands.
        // Fingerprints A, B, A give group A with two items, then group B with one.
        auto [found, isNew] = indexByFingerprint.try_emplace(item.contentFingerprint, groups.size());
        if (isNew) groups.push_back(AttachmentContentGroup{.id = item.contentFingerprint, .primary = item, .items = {}});
        groups[found->second].items.push_back(item);
    }
    return groups;
}

std::vector<AttachmentCatalogEntry> attachmentCatalogEntries(const std::vector<AttachmentCatalogItem>& items,
                                                             const AttachmentCatalogueLayout& layout) {
    // An account that cannot be resolved, or a layout without accountOf, leaves the account unset
    // and the label empty; labelOf is called just for an account that was found.
    auto entryFor = [&](const AttachmentCatalogItem& item, AttachmentCatalogEntry::Kind kind) {
        AttachmentCatalogEntry entry{.kind = kind, .item = item};
        entry.account = layout.accountOf ? layout.accountOf(item.accountId) : std::nullopt;
        entry.accountLabel = entry.account && layout.labelOf ? layout.labelOf(*entry.account) : QString();
        return entry;
    };
    std::vector<AttachmentCatalogEntry> entries;
    if (!layout.groupByContent) {
        entries.reserve(items.size());
        for (const AttachmentCatalogItem& item : items) entries.push_back(entryFor(item, AttachmentCatalogEntry::Kind::row));
        return entries;
    }
    for (const AttachmentContentGroup& group : attachmentContentGroups(items)) {
        AttachmentCatalogEntry row = entryFor(group.primary, AttachmentCatalogEntry::Kind::row);
        row.groupId = group.id;
        // A group of one looks like a plain row: it carries its groupId but keeps the default
        // count of 1 and cannot be toggled.
        if (group.items.size() < 2) {
            entries.push_back(std::move(row));
            continue;
        }
        row.duplicateCount = static_cast<int>(group.items.size());
        row.isGroupExpanded = layout.expandedFingerprints.contains(group.id);
        row.canToggleGroup = true;
        // Read before the move below, after which the row must not be used.
        const bool expanded = row.isGroupExpanded;
        entries.push_back(std::move(row));
        if (!expanded) continue;
        // Three members of an unfolded group give four entries: the row, then copy lines of which
        // the first has firstCopy and the third lastCopy.
        for (std::size_t n = 0; n < group.items.size(); ++n) {
            AttachmentCatalogEntry copy = entryFor(group.items[n], AttachmentCatalogEntry::Kind::copy);
            copy.groupId = group.id;
            copy.firstCopy = n == 0;
            copy.lastCopy = n + 1 == group.items.size();
            entries.push_back(std::move(copy));
        }
    }
    return entries;
}

int AttachmentCatalogModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is an entry, and entries have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant AttachmentCatalogModel::data(const QModelIndex& index, int role) const {
    const AttachmentCatalogEntry* shown = entry(index);
    if (!shown) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return QString::fromStdString(shown->item.filename);
    return {};
}

// Gives null for an invalid or out-of-range index. The pointer goes into m_entries, so it must not
// be kept across setEntries.
const AttachmentCatalogEntry* AttachmentCatalogModel::entry(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return nullptr;
    return &m_entries[static_cast<std::size_t>(index.row())];
}

void AttachmentCatalogModel::setEntries(std::vector<AttachmentCatalogEntry> entries) {
    const std::size_t oldCount = m_entries.size();
    const std::size_t newCount = entries.size();
    std::size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && m_entries[prefix] == entries[prefix]) ++prefix;
    std::size_t suffix = 0;
    // Bounding by what the prefix left over keeps an entry from being counted twice: going from
    // [A, A] to [A] gives prefix 1 and suffix 0, so one entry is removed.
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           m_entries[oldCount - 1 - suffix] == entries[newCount - 1 - suffix])
        ++suffix;
    const int first = static_cast<int>(prefix);
    const int removed = static_cast<int>(oldCount - prefix - suffix);
    const int inserted = static_cast<int>(newCount - prefix - suffix);
    // The changed middle is replaced: entries that stay in place change in place, the rest come and go.
    const int changed = std::min(removed, inserted);
    // An entry of another height (a row become a copy line) moves the rows below it: a new layout.
    bool resized = false;
    // Unfolding a group of three with one row after it goes from 2 entries to 5: prefix 0, suffix
    // 1, removed 1, inserted 4. So one entry changes in place (its expanded flag) and rows 1 to 3
    // are inserted.
    for (int n = 0; n < changed; ++n) {
        const AttachmentCatalogEntry& was = m_entries[prefix + n];
        const AttachmentCatalogEntry& now = entries[prefix + n];
        resized = resized || was.kind != now.kind || was.firstCopy != now.firstCopy || was.lastCopy != now.lastCopy;
    }
    if (resized) emit layoutAboutToBeChanged();
    for (int n = 0; n < changed; ++n) m_entries[prefix + n] = entries[prefix + n];
    if (resized) {
        emit layoutChanged();
    } else if (changed > 0) {
        emit dataChanged(index(first), index(first + changed - 1));
    }
    if (removed > changed) {
        // The model signals take an inclusive last row, while erase takes an end past the last,
        // hence the -1 here alone.
        beginRemoveRows({}, first + changed, first + removed - 1);
        m_entries.erase(m_entries.begin() + first + changed, m_entries.begin() + first + removed);
        endRemoveRows();
    } else if (inserted > changed) {
        beginInsertRows({}, first + changed, first + inserted - 1);
        m_entries.insert(m_entries.begin() + first + changed, entries.begin() + first + changed,
                         entries.begin() + first + inserted);
        endInsertRows();
    }
}

} // namespace tessary
