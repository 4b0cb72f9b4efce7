// An address-book file as the contacts page imports it: its bytes decoded (UTF-8, marked UTF-16,
// GB18030, Latin-1) always to UTF-8, then read as vCard or CSV by its name and text; never throws,
// and every imported contact carries an address and UTF-8 fields.
#include "FuzzSupport.h"
#include "Views/Workspace/ContactsExchange.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the file's name, the rest are its bytes.
    const QString path = data[0] & 1 ? QStringLiteral("contacts.vcf") : QStringLiteral("contacts.csv");
    const std::string text = tessary::decodeContactsFile(fuzz::textOf(data + 1, size - 1));
    fuzz::requireUtf8("decoded file", text);
    for (const auto& contact : tessary::readContactsFile(path, text)) {
        if (contact.email.empty())
            fuzz::fail("imported contact without an address", contact.name);
        fuzz::requireUtf8("name", contact.name);
        fuzz::requireUtf8("email", contact.email);
        fuzz::requireUtf8("group", contact.groupName);
        fuzz::requireUtf8("note", contact.note);
    }
    return 0;
}
