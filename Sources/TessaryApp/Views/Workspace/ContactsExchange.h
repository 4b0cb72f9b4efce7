// Reading and writing the contacts page's exchange files: the text of an imported file, the reader
// it goes to, the contacts taken over from recent correspondence, and the atomic export.
#pragma once

#include "Models/MailContact.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// UTF-8 (without NUL); else UTF-16 when a byte-order mark says so; else the charset ICU's detector finds likeliest
// among UTF-16, GB18030, Big5, Shift_JIS, EUC-KR, windows-1252 and ISO-8859-1, of those that read
// the bytes strictly into the script they are for; else Latin-1, which takes any bytes.
std::string decodeContactsFile(std::string_view bytes);

// vCard for a ".vcf" file (any case) or a text holding "BEGIN:VCARD"; CSV otherwise.
MailContactImport readContactsFile(const QString& path, std::string_view text,
                                   const MailContact::ImportProgress& progress = {});

// New contacts for the first 40 recent addresses not in the address book (by lower-cased address),
// in the recent-correspondence group.
std::vector<MailContact> contactsFromRecent(const std::vector<EmailAddress>& recent,
                                            const std::vector<MailContact>& addressBook);

// Writes the text in full beside the target and then puts it in its place; the error text when
// that fails.
std::optional<QString> writeFileAtomically(const QString& path, const std::string& text);

} // namespace tessary
