// Special-use attributes first, then the leaf of the decoded name against per-role name tables.
#include "Protocols/FolderRoleDetector.h"

#include "Platform/Text.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace tessary {

namespace {

// Entries are compared for exact equality with what leafOf returns, so each has to be lowercase,
// without outer spaces and free of "/" and "."; any other spelling would never match.
struct RoleNames {
    FolderRole role;
    std::vector<std::string_view> names;
};

// Tried in this order.
const std::vector<RoleNames>& roleTables() {
    // Built once, on the first call; the views point at string literals, so they stay valid for
    // the life of the program.
    static const std::vector<RoleNames> tables = {
        {FolderRole::sent, {"sent", "sent messages", "sent items", "sent mail", "已发送", "发件箱", "已发邮件", "寄件备份"}},
        {FolderRole::drafts, {"draft", "drafts", "草稿", "草稿箱"}},
        {FolderRole::trash, {"trash", "deleted", "deleted messages", "deleted items", "bin", "已删除", "废纸篓", "回收站", "已删除邮件"}},
        {FolderRole::junk, {"junk", "junk e-mail", "junk email", "spam", "bulk mail", "垃圾邮件", "垃圾箱", "广告邮件"}},
        {FolderRole::archive, {"archive", "archives", "all mail", "归档", "全部邮件", "所有邮件"}},
        {FolderRole::flagged, {"starred", "flagged", "红旗邮件", "星标邮件"}},
    };
    return tables;
}

// The last non-empty piece of the name split at "/" and "." whatever the server's delimiter.
std::string leafOf(std::string_view decodedName) {
    std::string_view leaf = decodedName;
    std::string_view rest = decodedName;
    bool found = false;
    while (!rest.empty()) {
        std::size_t cut = rest.find_first_of("/.");
        std::string_view piece = rest.substr(0, cut);
        // Empty pieces are skipped, so a trailing or doubled delimiter does not hide the name:
        // "INBOX/Sent Items/" gives "sent items". A name of delimiters alone is kept whole.
        if (!piece.empty()) {
            leaf = piece;
            found = true;
        }
        // Must come before the remove_prefix: npos + 1 wraps to 0, which would remove nothing and
        // loop forever.
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    if (!found)
        leaf = decodedName;
    return text::lowercased(text::trimmed(leaf));
}

} // namespace

FolderRole FolderRoleDetector::detectRole(std::string_view imapName, std::string_view decodedName,
                                          const std::vector<std::string>& attributes) {
    // Lowercased so that "\Sent" and "\SENT" both match the table below.
    std::set<std::string> lowered;
    for (const auto& attribute : attributes)
        lowered.insert(text::lowercased(attribute));
    static const std::array<std::pair<std::string_view, FolderRole>, 7> specialUse = {{
        {"\\sent", FolderRole::sent},
        {"\\drafts", FolderRole::drafts},
        {"\\trash", FolderRole::trash},
        {"\\junk", FolderRole::junk},
        {"\\archive", FolderRole::archive},
        {"\\all", FolderRole::archive},
        {"\\flagged", FolderRole::flagged},
    }};
    // The table's order decides, not the server's: a mailbox with both \All and \Sent is sent. A
    // match here also outranks the name "inbox".
    for (const auto& [attribute, role] : specialUse)
        if (lowered.count(std::string(attribute)))
            return role;

    std::string leaf = leafOf(decodedName);
    // The leaf counts too, so a nested "Work/INBOX" is also an inbox.
    if (text::lowercased(imapName) == "inbox" || leaf == "inbox" || leaf == "收件箱")
        return FolderRole::inbox;
    // Only the whole leaf matches: "Sent.2023" is reduced to "2023" and ends as custom.
    for (const auto& table : roleTables())
        if (std::find(table.names.begin(), table.names.end(), leaf) != table.names.end())
            return table.role;
    return FolderRole::custom;
}

} // namespace tessary
