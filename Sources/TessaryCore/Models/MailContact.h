// Address-book entries and their exchange with other programs (vCard 3.0 out, vCard and CSV in).
#pragma once

#include "Models/MailMessage.h"
#include "Platform/Date.h"
#include "Platform/JsonDate.h"
#include "Platform/Uuid.h"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct MailContactImport;

struct MailContact {
    Uuid id;
    std::string name;
    std::string email;
    std::string groupName;
    std::string note;
    bool isVIP = false;
    Date createdAt;

    // Name, address and note fully trimmed; a blank group becomes "常用联系人".
    MailContact normalized() const& { return MailContact(*this).normalized(); }
    MailContact normalized() &&;

    EmailAddress asEmailAddress() const;

    // vCard 3.0 cards joined by CR LF, without a line break after the last card.
    static std::string exportVCard(const std::vector<MailContact>& contacts);
    // How far a long import has come: bytes of the text read, of all its bytes.
    using ImportProgress = std::function<void(std::size_t done, std::size_t total)>;

    // New contacts from the cards that hold a usable address; never fails.
    static std::vector<MailContact> importVCard(std::string_view text);
    static MailContactImport readVCard(std::string_view text, const ImportProgress& progress = {});
    // New contacts from comma-separated rows, with or without a header line; never fails.
    static std::vector<MailContact> importCSV(std::string_view text);
    static MailContactImport readCSV(std::string_view text, const ImportProgress& progress = {});
    // The fields of one CSV line (quotes, doubled quotes); used by importCSV.
    static std::vector<std::string> parseCSVRow(std::string_view line);
    // The records of a CSV text as RFC 4180 reads them: a line break (CR LF, LF or a lone CR)
    // inside quotes belongs to the field, as LF; outside them it ends the record. Records that are
    // blank after trimming spaces are left out.
    static std::vector<std::vector<std::string>> parseCSVRecords(std::string_view text);

    // An address that can be stored and written back: one holding NUL, a line break, "<", ">" or
    // "," would end or split the header line or the vCard line it is written into.
    static bool isStorableAddress(std::string_view address);

    Json toJson(JsonDateForm dateForm = JsonDateForm::referenceDateSeconds) const;
    static MailContact fromJson(const Json& json, JsonDateForm dateForm = JsonDateForm::referenceDateSeconds);

    bool operator==(const MailContact&) const = default;
};

// What a file import found: the contacts, and how many addresses it passed over because they
// cannot be stored (isStorableAddress).
struct MailContactImport {
    std::vector<MailContact> contacts;
    std::size_t skippedAddresses = 0;
};

std::ostream& operator<<(std::ostream& out, const MailContact& contact);

} // namespace tessary

template <> struct std::hash<tessary::MailContact> {
    std::size_t operator()(const tessary::MailContact& contact) const noexcept;
};
