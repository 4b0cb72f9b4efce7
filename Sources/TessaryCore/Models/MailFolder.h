// One IMAP mailbox of one account and the role it plays.
#pragma once

#include "Models/ModelSupport.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace tessary {

enum class FolderRole { inbox, sent, drafts, archive, junk, trash, flagged, custom };
template <> inline std::span<const FolderRole> allCases<FolderRole>() {
    static constexpr FolderRole cases[] = {FolderRole::inbox,   FolderRole::sent,  FolderRole::drafts,
                                           FolderRole::archive, FolderRole::junk,  FolderRole::trash,
                                           FolderRole::flagged, FolderRole::custom};
    return cases;
}
std::string_view rawValue(FolderRole role);
std::string_view localizedName(FolderRole role);
// Name of the system symbol image shown beside folders of the role.
std::string_view sfSymbol(FolderRole role);
// Ascending: inbox 0, flagged 1, drafts 2, sent 3, archive 4, junk 5, trash 6, custom 10.
int sortPriority(FolderRole role);

struct MailFolder {
    std::string id;
    Uuid accountId;
    std::string imapName;
    std::string displayName;
    std::string delimiter;
    FolderRole role = FolderRole::custom;
    std::int64_t unreadCount = 0;
    std::int64_t totalCount = 0;
    std::uint32_t uidValidity = 0;
    std::uint32_t highestUID = 0;

    // id set from the account and IMAP name; everything else unchanged.
    MailFolder normalized() const& { return MailFolder(*this).normalized(); }
    MailFolder normalized() &&;

    // "<ACCOUNT-UUID>::<imapName>", joined without escaping. An opaque key: never parse it.
    static std::string identifier(const Uuid& accountId, std::string_view imapName);

    Json toJson() const;
    static MailFolder fromJson(const Json& json);

    bool operator==(const MailFolder&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MailFolder& folder);

namespace json {
// A JSON integer from 0 to 4294967295; anything else fails.
std::uint32_t decodeUInt32(const Json& value);
} // namespace json

} // namespace tessary

template <> struct std::hash<tessary::MailFolder> {
    std::size_t operator()(const tessary::MailFolder& folder) const noexcept;
};
