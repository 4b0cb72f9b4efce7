// vCard and CSV address-book import: never throws; imported contacts carry an address.
#include "FuzzSupport.h"
#include "Models/MailContact.h"

// Runs the same text through both importers, whatever format it looks like, and holds both contact
// lists to the same checks. An address is required of each contact, UTF-8 fields only when the
// whole input is UTF-8. The CSV row parser runs last, with its result dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::textOf(data, size);
    bool valid = tessary::text::isValidUtf8(text);
    for (const auto& contacts : {tessary::MailContact::importVCard(text), tessary::MailContact::importCSV(text)})
        for (const auto& contact : contacts) {
            if (contact.email.empty())
                fuzz::fail("imported contact without an address", contact.name);
            if (valid) {
                fuzz::requireUtf8("name", contact.name);
                fuzz::requireUtf8("email", contact.email);
                fuzz::requireUtf8("note", contact.note);
            }
        }
    (void)tessary::MailContact::parseCSVRow(text);
    return 0;
}
