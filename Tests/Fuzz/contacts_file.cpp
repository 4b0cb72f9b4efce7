// An address-book file as the contacts page imports it: its bytes decoded (UTF-8, marked UTF-16,
// else the charset the detector settles on) always to UTF-8, then read as vCard or CSV by its name
// and text; never throws, and every imported contact carries a storable address and UTF-8 fields.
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
    for (const auto& contact : tessary::readContactsFile(path, text).contacts) {
        if (contact.email.empty())
            fuzz::fail("imported contact without an address", contact.name);
        if (contact.email.find_first_of(std::string_view("\0\r\n<>,", 7)) != std::string::npos)
            fuzz::fail("imported an address that cannot be stored", contact.email);
        fuzz::requireUtf8("name", contact.name);
        fuzz::requireUtf8("email", contact.email);
        fuzz::requireUtf8("group", contact.groupName);
        fuzz::requireUtf8("note", contact.note);
    }
    return 0;
}
