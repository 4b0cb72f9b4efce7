// The contacts page's pure parts: the group chips, the search over the address book, and the
// contact the form builds. Kept apart from the widgets so the filter is measured and tested alone.
#pragma once

#include "Models/MailContact.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <vector>

namespace tessary {

// "全部" and "VIP", then every distinct group name in code-point order; a saved group of either
// fixed name gives a second chip of that text.
QStringList contactGroupChips(const std::vector<MailContact>& contacts);

// The address book folded once for searching, so a keystroke only scans the folded texts.
class ContactSearchIndex {
public:
    ContactSearchIndex() = default;
    explicit ContactSearchIndex(const std::vector<MailContact>& contacts);

    // Positions in the indexed list of the contacts the chip and the search text let through,
    // in list order. The search text is trimmed; an empty one passes everybody.
    std::vector<std::size_t> filter(const QString& selectedGroup, const QString& searchText) const;

private:
    struct Entry {
        std::string groupName;
        bool isVIP = false;
        std::string folded[4]; // name, address, group, note
    };
    std::vector<Entry> m_entries;
};

// The contact the form saves; none while the trimmed address holds no "@".
std::optional<MailContact> contactFromForm(const QString& name, const QString& email, const QString& group,
                                           const QString& note, bool isVIP);

// The name a row and a banner show: the name, else the address.
QString contactDisplayName(const MailContact& contact);

} // namespace tessary
