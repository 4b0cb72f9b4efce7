// Folder records: role texts, the identifier rule and the JSON form.
#include "Models/MailFolder.h"

namespace tessary {

// Maps a folder role to its fixed text, Chinese label, symbol name and sort position, and builds
// folder ids and the JSON form of a folder. The id is derived from the account and the IMAP name,
// but it is also a stored field: normalized() recomputes it, while toJson and fromJson carry it as
// it stands. After changing either source field, call normalized() before using the id.
// decodeUInt32 guards the two 32-bit IMAP numbers on the way in.
std::string_view rawValue(FolderRole value) {
    switch (value) {
    case FolderRole::inbox:
        return "inbox";
    case FolderRole::sent:
        return "sent";
    case FolderRole::drafts:
        return "drafts";
    case FolderRole::archive:
        return "archive";
    case FolderRole::junk:
        return "junk";
    case FolderRole::trash:
        return "trash";
    case FolderRole::flagged:
        return "flagged";
    case FolderRole::custom:
        return "custom";
    }
    // Reached just for a value outside the enumerators. With no default label, compilers can warn
    // when a new role has no case.
    return {};
}

std::string_view localizedName(FolderRole value) {
    switch (value) {
    case FolderRole::inbox:
        return "收件箱";
    case FolderRole::sent:
        return "已发送";
    case FolderRole::drafts:
        return "草稿箱";
    case FolderRole::archive:
        return "归档";
    case FolderRole::junk:
        return "垃圾邮件";
    case FolderRole::trash:
        return "废纸篓";
    case FolderRole::flagged:
        return "星标邮件";
    case FolderRole::custom:
        return "自定义文件夹";
    }
    return {};
}

std::string_view sfSymbol(FolderRole value) {
    switch (value) {
    case FolderRole::inbox:
        return "tray.fill";
    case FolderRole::sent:
        return "paperplane.fill";
    case FolderRole::drafts:
        return "doc.text.fill";
    case FolderRole::archive:
        return "archivebox.fill";
    case FolderRole::junk:
        return "exclamationmark.octagon.fill";
    case FolderRole::trash:
        return "trash.fill";
    case FolderRole::flagged:
        return "star.fill";
    case FolderRole::custom:
        return "folder.fill";
    }
    return {};
}

// Custom folders share one priority, so ordering them among themselves takes a second key.
int sortPriority(FolderRole value) {
    switch (value) {
    case FolderRole::inbox:
        return 0;
    case FolderRole::sent:
        return 3;
    case FolderRole::drafts:
        return 2;
    case FolderRole::archive:
        return 4;
    case FolderRole::junk:
        return 5;
    case FolderRole::trash:
        return 6;
    case FolderRole::flagged:
        return 1;
    case FolderRole::custom:
        return 10;
    }
    // A value outside the enumerators would sort level with the inbox.
    return 0;
}

std::string MailFolder::identifier(const Uuid& accountId, std::string_view imapName) {
    std::string id = accountId.string();
    id += "::";
    id += imapName;
    return id;
}

// Overwrites whatever id was there. Moving out of *this avoids copying the strings.
MailFolder MailFolder::normalized() && {
    id = identifier(accountId, imapName);
    return std::move(*this);
}

std::uint32_t json::decodeUInt32(const Json& value) {
    // True for signed and unsigned JSON integers, but not for floating-point numbers, so 5.0 is
    // refused.
    if (!value.is_number_integer())
        throw JsonDecodeError("expected an unsigned 32-bit integer");
    // The two kinds are read apart because a large unsigned value forced into a signed 64-bit
    // integer could turn negative. The limits are inclusive: 4294967295 passes, while 4294967296
    // and -1 fall through to the throw.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number <= 0xFFFFFFFFULL)
            return static_cast<std::uint32_t>(number);
    } else {
        auto number = value.get<std::int64_t>();
        if (number >= 0 && number <= 0xFFFFFFFFLL)
            return static_cast<std::uint32_t>(number);
    }
    throw JsonDecodeError("number does not fit an unsigned 32-bit integer");
}

Json MailFolder::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["accountId"] = json::encode(accountId);
    json["imapName"] = imapName;
    json["displayName"] = displayName;
    json["delimiter"] = delimiter;
    json["role"] = json::encode(role);
    json["unreadCount"] = unreadCount;
    json["totalCount"] = totalCount;
    json["uidValidity"] = uidValidity;
    json["highestUID"] = highestUID;
    return json;
}

MailFolder MailFolder::fromJson(const Json& value) {
    const Json& object = json::requireObject(value);
    MailFolder folder;
    // Taken as stored, not rebuilt from the account and IMAP name read below.
    folder.id = json::require<std::string>(object, "id");
    folder.accountId = json::require<Uuid>(object, "accountId");
    folder.imapName = json::require<std::string>(object, "imapName");
    folder.displayName = json::require<std::string>(object, "displayName");
    folder.delimiter = json::require<std::string>(object, "delimiter");
    folder.role = json::requireEnum<FolderRole>(object, "role");
    folder.unreadCount = json::require<std::int64_t>(object, "unreadCount");
    folder.totalCount = json::require<std::int64_t>(object, "totalCount");
    // Range-checked, because narrowing 4294967301 to 32 bits without a check would silently give
    // 5.
    folder.uidValidity = json::decodeUInt32(json::required(object, "uidValidity"));
    folder.highestUID = json::decodeUInt32(json::required(object, "highestUID"));
    return folder;
}

std::ostream& operator<<(std::ostream& out, const MailFolder& folder) {
    return out << "MailFolder" << json::writeCompact(folder.toJson());
}

} // namespace tessary

// Combines the same ten fields that the defaulted operator== compares, so equal folders hash
// alike. Keep the two in step when a field is added.
std::size_t std::hash<tessary::MailFolder>::operator()(const tessary::MailFolder& f) const noexcept {
    std::size_t seed = 0;
    using tessary::hashCombine;
    hashCombine(seed, f.id);
    hashCombine(seed, f.accountId);
    hashCombine(seed, f.imapName);
    hashCombine(seed, f.displayName);
    hashCombine(seed, f.delimiter);
    hashCombine(seed, f.role);
    hashCombine(seed, f.unreadCount);
    hashCombine(seed, f.totalCount);
    hashCombine(seed, f.uidValidity);
    hashCombine(seed, f.highestUID);
    return seed;
}
