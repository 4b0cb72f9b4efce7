// Contacts: normalisation, vCard export, and vCard and CSV import.
#include "Models/MailContact.h"

#include "Platform/Graphemes.h"
#include "Platform/Text.h"

#include <array>
#include <optional>
#include <set>

namespace tessary {

namespace {

constexpr std::string_view defaultGroup = "常用联系人";
constexpr std::string_view importedGroup = "导入联系人";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The pieces of text between separators, empty pieces dropped.
std::vector<std::string> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (std::string_view piece : text::split(text, separator)) {
        if (!piece.empty())
            pieces.emplace_back(piece);
    }
    return pieces;
}

MailContact importedContact(std::string_view name, std::string_view email, std::string_view group,
                            std::string_view note) {
    return MailContact{.id = Uuid::random(),
                       .name = std::string(name),
                       .email = std::string(email),
                       .groupName = std::string(group),
                       .note = std::string(note),
                       .createdAt = Date::now()}
        .normalized();
}

} // namespace

MailContact MailContact::normalized() && {
    name = text::fullyTrimmed(name);
    email = text::fullyTrimmed(email);
    groupName = text::fullyTrimmed(groupName);
    if (groupName.empty())
        groupName = defaultGroup;
    note = text::fullyTrimmed(note);
    return std::move(*this);
}

EmailAddress MailContact::asEmailAddress() const {
    return EmailAddress{.name = name.empty() ? std::nullopt : std::optional<std::string>(name),
                        .address = email}
        .normalized();
}

// A value written on one content line: every line break becomes the vCard escape "\n", so a
// name or group holding one cannot end the line and start properties of its own.
static std::string oneLine(std::string value) {
    value = text::replacingAll(value, "\r\n", "\n");
    value = text::replacingAll(value, "\r", "\n");
    value = text::replacingAll(value, "\n", "\\n");
    return value;
}

std::string MailContact::exportVCard(const std::vector<MailContact>& contacts) {
    std::string out;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const MailContact& contact = contacts[i];
        if (i > 0)
            out += "\r\n";
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        out += "FN:" + oneLine(contact.name.empty() ? contact.email : contact.name) + "\r\n";
        out += "EMAIL;TYPE=INTERNET:" + oneLine(contact.email) + "\r\n";
        out += "CATEGORIES:" + oneLine(contact.groupName) + "\r\n";
        if (!contact.note.empty())
            out += "NOTE:" + oneLine(contact.note) + "\r\n";
        out += "END:VCARD";
    }
    return out;
}

std::vector<MailContact> MailContact::importVCard(std::string_view input) {
    const std::vector<std::string> logical = text::unfoldedLines(input);

    std::vector<MailContact> contacts;
    std::set<std::string> produced;
    bool inCard = false;
    std::string name;
    std::string group(importedGroup);
    std::string note;
    std::vector<std::string> candidates;

    for (const std::string& line : logical) {
        std::string trimmedLine = text::spaceTrimmed(line);
        std::string upper = text::uppercased(trimmedLine);
        if (upper == "BEGIN:VCARD") {
            name.clear();
            group = importedGroup;
            note.clear();
            candidates.clear();
            inCard = true;
        } else if (upper == "END:VCARD") {
            if (inCard) {
                for (const std::string& candidate : candidates) {
                    std::string address = text::lowercased(text::fullyTrimmed(candidate));
                    if (!contains(address, "@") || produced.count(address))
                        continue;
                    produced.insert(address);
                    contacts.push_back(importedContact(name.empty() ? address : name, address, group, note));
                }
            }
            inCard = false;
        } else if (inCard) {
            std::size_t colon = trimmedLine.find(':');
            if (colon == std::string::npos)
                continue;
            std::string key = text::uppercased(std::string_view(trimmedLine).substr(0, colon));
            std::string value = trimmedLine.substr(colon + 1);
            value = text::replacingAll(value, "\\n", "\n");
            value = text::replacingAll(value, "\\,", ",");
            value = text::replacingAll(value, "\\;", ";");
            value = text::fullyTrimmed(value);
            std::vector<std::string> keyPieces = nonEmptyPieces(key, ';');
            std::string property = keyPieces.empty() ? std::string() : keyPieces.front();
            if (property == "FN") {
                if (!value.empty())
                    name = value;
            } else if (property == "EMAIL") {
                if (contains(value, "@"))
                    candidates.push_back(value);
            } else if (property == "CATEGORIES") {
                std::vector<std::string> categories = nonEmptyPieces(value, ',');
                if (!categories.empty()) {
                    std::string first = text::spaceTrimmed(categories.front());
                    if (!first.empty())
                        group = std::move(first);
                }
            } else if (property == "NOTE") {
                if (!value.empty())
                    note = value;
            }
        }
    }
    return contacts;
}

std::vector<std::string> MailContact::parseCSVRow(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    bool inQuotes = false;
    std::vector<std::string_view> characters = text::graphemeClusters(line);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        std::string_view c = characters[i];
        if (c == "\"") {
            if (inQuotes && i + 1 < characters.size() && characters[i + 1] == "\"") {
                field += '"';
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (c == "," && !inQuotes) {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(std::move(field));
    return fields;
}

std::vector<MailContact> MailContact::importCSV(std::string_view input) {
    const std::string textWithoutBOM = text::replacingAll(input, "\xEF\xBB\xBF", ""); // U+FEFF anywhere
    std::vector<std::string> lines;
    for (std::string& line : text::physicalLines(textWithoutBOM)) {
        if (!text::spaceTrimmed(line).empty())
            lines.push_back(std::move(line));
    }
    std::vector<MailContact> contacts;
    if (lines.empty())
        return contacts;

    std::vector<std::string> headerCells = parseCSVRow(lines.front());
    for (std::string& cell : headerCells)
        cell = text::lowercased(text::fullyTrimmed(cell));
    bool hasHeader = false;
    for (const std::string& cell : headerCells) {
        for (std::string_view word : {"email", "e-mail", "邮箱", "邮件", "mail"}) {
            if (contains(cell, word))
                hasHeader = true;
        }
    }

    enum Column { emailColumn, nameColumn, groupColumn, noteColumn, columnCount };
    static const std::array<std::vector<std::string_view>, columnCount> columnWords{{
        {"email", "e-mail", "邮箱", "邮件地址"},
        {"name", "姓名", "昵称", "称呼"},
        {"group", "category", "分组", "类别"},
        {"note", "备注", "comment"},
    }};
    std::array<std::optional<std::size_t>, columnCount> columns{};
    if (hasHeader) {
        for (std::size_t index = 0; index < headerCells.size(); ++index) {
            for (int column = 0; column < columnCount; ++column) {
                if (columns[column])
                    continue;
                bool matched = false;
                for (std::string_view word : columnWords[column])
                    matched = matched || contains(headerCells[index], word);
                if (matched) {
                    columns[column] = index;
                    break;
                }
            }
        }
    }

    std::set<std::string> produced;
    for (std::size_t row = hasHeader ? 1 : 0; row < lines.size(); ++row) {
        std::vector<std::string> cells = parseCSVRow(lines[row]);
        auto cellAt = [&](Column column) -> const std::string* {
            if (columns[column] && *columns[column] < cells.size())
                return &cells[*columns[column]];
            return nullptr;
        };

        const std::string* addressCell = cellAt(emailColumn);
        if (addressCell && !contains(*addressCell, "@"))
            addressCell = nullptr;
        if (!addressCell) {
            for (const std::string& cell : cells) {
                if (contains(cell, "@") && contains(cell, ".")) {
                    addressCell = &cell;
                    break;
                }
            }
        }
        if (!addressCell)
            continue;
        std::string address = text::lowercased(text::fullyTrimmed(*addressCell));
        if (address.empty() || produced.count(address))
            continue;
        produced.insert(address);

        std::string name;
        const std::string* nameCell = cellAt(nameColumn);
        if (nameCell && !text::spaceTrimmed(*nameCell).empty()) {
            name = text::spaceTrimmed(*nameCell);
        } else if (!hasHeader && cells.size() >= 2 && !contains(cells.front(), "@")) {
            name = text::spaceTrimmed(cells.front());
        } else {
            std::vector<std::string> pieces = nonEmptyPieces(address, '@');
            name = pieces.empty() ? address : pieces.front();
        }

        const std::string* groupCell = cellAt(groupColumn);
        std::string group = text::spaceTrimmed(groupCell ? *groupCell : std::string());
        if (group.empty())
            group = importedGroup;
        const std::string* noteCell = cellAt(noteColumn);
        std::string note = text::spaceTrimmed(noteCell ? *noteCell : std::string());

        contacts.push_back(importedContact(name, address, group, note));
    }
    return contacts;
}

Json MailContact::toJson(JsonDateForm dateForm) const {
    Json json = Json::object();
    json["id"] = json::encode(id);
    json["name"] = name;
    json["email"] = email;
    json["groupName"] = groupName;
    json["note"] = note;
    json["isVIP"] = isVIP;
    json["createdAt"] = json::encode(createdAt, dateForm);
    return json;
}

MailContact MailContact::fromJson(const Json& value, JsonDateForm dateForm) {
    const Json& object = json::requireObject(value);
    MailContact contact;
    contact.id = json::require<Uuid>(object, "id");
    contact.name = json::require<std::string>(object, "name");
    contact.email = json::require<std::string>(object, "email");
    contact.groupName = json::require<std::string>(object, "groupName");
    contact.note = json::require<std::string>(object, "note");
    contact.isVIP = json::require<bool>(object, "isVIP");
    contact.createdAt = json::requireDate(object, "createdAt", dateForm);
    return contact;
}

std::ostream& operator<<(std::ostream& out, const MailContact& contact) {
    return out << "MailContact" << json::writeCompact(contact.toJson(JsonDateForm::iso8601));
}

} // namespace tessary

std::size_t std::hash<tessary::MailContact>::operator()(const tessary::MailContact& c) const noexcept {
    std::size_t seed = 0;
    using tessary::hashCombine;
    hashCombine(seed, c.id);
    hashCombine(seed, c.name);
    hashCombine(seed, c.email);
    hashCombine(seed, c.groupName);
    hashCombine(seed, c.note);
    hashCombine(seed, c.isVIP);
    hashCombine(seed, c.createdAt);
    return seed;
}
