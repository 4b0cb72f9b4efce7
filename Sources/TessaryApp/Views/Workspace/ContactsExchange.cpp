#include "Views/Workspace/ContactsExchange.h"

#include "Localization/L10n.h"
#include "Platform/Charset.h"
#include "Platform/Text.h"

#include <QFileInfo>
#include <QSaveFile>

#include <unordered_set>

namespace tessary {
namespace {

constexpr std::size_t recentEntriesExamined = 40;

bool startsWithUtf16Mark(std::string_view bytes) {
    return bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
}

} // namespace

std::string decodeContactsFile(std::string_view bytes) {
    if (auto utf8 = charset::decodeUtf8(bytes)) return std::move(*utf8);
    if (startsWithUtf16Mark(bytes))
        if (auto utf16 = charset::decodeUtf16(bytes, true)) return std::move(*utf16);
    if (auto gb18030 = charset::decode(bytes, "GB18030")) return std::move(*gb18030);
    return charset::decodeLatin1(bytes);
}

std::vector<MailContact> readContactsFile(const QString& path, std::string_view text) {
    const bool vCard = QFileInfo(path).suffix().toLower() == QStringLiteral("vcf") ||
                       text.find("BEGIN:VCARD") != std::string_view::npos;
    return vCard ? MailContact::importVCard(text) : MailContact::importCSV(text);
}

std::vector<MailContact> contactsFromRecent(const std::vector<EmailAddress>& recent,
                                            const std::vector<MailContact>& addressBook) {
    std::unordered_set<std::string> known;
    for (const MailContact& contact : addressBook) known.insert(text::lowercased(contact.email));
    const std::string group = L10n::shared().t(std::string_view("历史往来"));
    std::vector<MailContact> contacts;
    const std::size_t examined = std::min(recent.size(), recentEntriesExamined);
    for (std::size_t index = 0; index < examined; ++index) {
        const EmailAddress& entry = recent[index];
        if (known.contains(text::lowercased(entry.address))) continue;
        const bool named = entry.name && !entry.name->empty();
        contacts.push_back(MailContact{.id = Uuid::random(),
                                       .name = named ? *entry.name : entry.address,
                                       .email = entry.address,
                                       .groupName = group,
                                       .note = {},
                                       .isVIP = false,
                                       .createdAt = Date::now()}
                               .normalized());
    }
    return contacts;
}

std::optional<QString> writeFileAtomically(const QString& path, const std::string& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        file.cancelWriting();
        return file.errorString();
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

} // namespace tessary
