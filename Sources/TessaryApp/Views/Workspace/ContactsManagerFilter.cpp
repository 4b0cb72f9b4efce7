/*
 * Turns the address book into what the contacts page shows, and the form's raw texts into a
 * contact. The index folds the four searchable texts of each contact once; filter() then folds the
 * query the same way and returns positions, so they hold only for the list the index was built
 * from. Nothing here keeps state outside the index.
 */
#include "Views/Workspace/ContactsManagerFilter.h"

#include "Localization/L10n.h"
#include "Platform/Text.h"

#include <algorithm>
#include <set>

namespace tessary {
namespace {

// Both fixed chips are compared in this untranslated form. A caller must pass the raw chip text to
// filter(), not the translation on screen.
const QString allChip = QStringLiteral("全部");
const QString vipChip = QStringLiteral("VIP");

// Normalising comes last because case folding can leave a text that is no longer composed.
std::string folded(std::string_view value) { return text::nfcNormalized(text::caseFolded(value)); }

} // namespace

QStringList contactGroupChips(const std::vector<MailContact>& contacts) {
    // std::string orders by bytes, which for UTF-8 is code-point order.
    std::set<std::string> groups;
    for (const MailContact& contact : contacts) groups.insert(contact.groupName);
    QStringList chips{allChip, vipChip};
    for (const std::string& group : groups) chips.append(QString::fromStdString(group));
    return chips;
}

ContactSearchIndex::ContactSearchIndex(const std::vector<MailContact>& contacts) {
    m_entries.reserve(contacts.size());
    for (const MailContact& contact : contacts) {
        // The group is held twice: raw for the exact match with a chip, folded for the substring
        // search.
        m_entries.push_back(Entry{.groupName = contact.groupName,
                                  .isVIP = contact.isVIP,
                                  .folded = {folded(contact.name), folded(contact.email), folded(contact.groupName),
                                             folded(contact.note)}});
    }
}

std::vector<std::size_t> ContactSearchIndex::filter(const QString& selectedGroup, const QString& searchText) const {
    const std::string query = folded(searchText.trimmed().toStdString());
    const std::string group = selectedGroup.toStdString();
    const bool everyGroup = selectedGroup == allChip;
    const bool vipOnly = selectedGroup == vipChip;
    std::vector<std::size_t> shown;
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        const Entry& entry = m_entries[index];
        if (vipOnly ? !entry.isVIP : (!everyGroup && entry.groupName != group)) continue;
        if (!query.empty() && std::ranges::none_of(entry.folded, [&](const std::string& field) {
                return field.find(query) != std::string::npos;
            }))
            continue;
        shown.push_back(index);
    }
    return shown;
}

std::optional<MailContact> contactFromForm(const QString& name, const QString& email, const QString& group,
                                           const QString& note, bool isVIP) {
    const std::string address = text::fullyTrimmed(email.toStdString());
    if (address.find('@') == std::string::npos) return std::nullopt;
    std::string groupName = text::fullyTrimmed(group.toStdString());
    // The translated text itself is stored, in the language in use at that moment.
    if (groupName.empty()) groupName = L10n::shared().t(std::string_view("常用联系人"));
    std::string contactName = name.toStdString();
    if (contactName.empty()) {
        // The local part; for an address that starts with "@", what follows it.
        contactName = address;
        std::size_t start = 0;
        while (start <= address.size()) {
            const std::size_t end = std::min(address.find('@', start), address.size());
            if (end > start) {
                contactName = address.substr(start, end - start);
                break;
            }
            start = end + 1;
        }
    }
    return MailContact{.id = Uuid::random(),
                       .name = std::move(contactName),
                       .email = address,
                       .groupName = std::move(groupName),
                       .note = note.toStdString(),
                       .isVIP = isVIP,
                       .createdAt = Date::now()}
        .normalized();
}

QString contactDisplayName(const MailContact& contact) {
    return QString::fromStdString(contact.name.empty() ? contact.email : contact.name);
}

} // namespace tessary
