// Address-book entries and their exchange with other programs (vCard 3.0 out, vCard and CSV in).
#pragma once

#include "Models/MailMessage.h"
#include "Platform/Date.h"
#include "Platform/JsonDate.h"
#include "Platform/Uuid.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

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
    // New contacts from the cards that hold a usable address; never fails.
    static std::vector<MailContact> importVCard(std::string_view text);
    // New contacts from comma-separated rows, with or without a header line; never fails.
    static std::vector<MailContact> importCSV(std::string_view text);
    // The fields of one CSV line (quotes, doubled quotes); used by importCSV.
    static std::vector<std::string> parseCSVRow(std::string_view line);

    Json toJson(JsonDateForm dateForm = JsonDateForm::referenceDateSeconds) const;
    static MailContact fromJson(const Json& json, JsonDateForm dateForm = JsonDateForm::referenceDateSeconds);

    bool operator==(const MailContact&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MailContact& contact);

} // namespace tessary

template <> struct std::hash<tessary::MailContact> {
    std::size_t operator()(const tessary::MailContact& contact) const noexcept;
};
