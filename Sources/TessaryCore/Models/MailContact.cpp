// Contacts: normalisation, vCard export, and vCard and CSV import.
#include "Models/MailContact.h"

#include "Platform/Graphemes.h"
#include "Platform/Text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace tessary {

namespace {

// Writes contacts out as vCard text and JSON, and builds new contacts from vCard or CSV text. Both
// readers work in one pass: they gather the fields of a card or row, lowercase the address, drop
// repeats through a set kept for that call, reject unstorable addresses, and hand the rest to
// importedContact, which fills in the id and time and normalises. forEachCSVRecord splits CSV text
// for both readCSV and parseCSVRecords, while parseCSVRow is a separate scanner for one line. The
// JSON pair keeps values as they stand, without normalising.
constexpr std::string_view defaultGroup = "常用联系人";
// Given to a new contact when its card or row names no group. Without it, normalized() would fill
// the blank with defaultGroup, and imported entries would mix with the others.
constexpr std::string_view importedGroup = "导入联系人";
// Progress of a long import is told about every this many bytes.
constexpr std::size_t progressStep = 256 * 1024;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The pieces of text between separators, empty pieces dropped.
std::vector<std::string> nonEmptyPieces(std::string_view text, char separator) {
    // The pieces are copied into strings of their own, so the result stays valid after the text
    // behind the view is gone.
    std::vector<std::string> pieces;
    for (std::string_view piece : text::split(text, separator)) {
        if (!piece.empty())
            pieces.emplace_back(piece);
    }
    return pieces;
}

// The id is random and the time is now, so importing the same text twice gives contacts that
// compare unequal. isVIP is not set here and keeps its default of false.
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

// Works on an expiring object and moves it out. The id, isVIP and createdAt stay as they are, and
// so does the letter case of the address; the importers lowercase it before they come here.
MailContact MailContact::normalized() && {
    name = text::fullyTrimmed(name);
    email = text::fullyTrimmed(email);
    groupName = text::fullyTrimmed(groupName);
    // Tested after the trim, so a group made up of spaces also gets the default.
    if (groupName.empty())
        groupName = defaultGroup;
    note = text::fullyTrimmed(note);
    // The move is needed: *this is an lvalue even in an && method, and returning it plainly would
    // copy the strings.
    return std::move(*this);
}

// An empty name becomes an absent one, so the address takes the nameless form in EmailAddress. Its
// normalized() then trims both parts.
EmailAddress MailContact::asEmailAddress() const {
    return EmailAddress{.name = name.empty() ? std::nullopt : std::optional<std::string>(name),
                        .address = email}
        .normalized();
}

// A value written on one content line: every line break becomes the vCard escape "\n", so a
// name or group holding one cannot end the line and start properties of its own.
static std::string oneLine(std::string value) {
    // CR LF must go first. Were the lone CR replaced before it, "a\r\nb" would turn into two line
    // breaks instead of one. The last step then writes the remaining LF as a backslash and the
    // letter n.
    value = text::replacingAll(value, "\r\n", "\n");
    value = text::replacingAll(value, "\r", "\n");
    value = text::replacingAll(value, "\n", "\\n");
    return value;
}

std::string MailContact::exportVCard(const std::vector<MailContact>& contacts) {
    std::string out;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const MailContact& contact = contacts[i];
        // The separator goes before each card but the first, which leaves no break after the last
        // one. An empty list gives an empty string.
        if (i > 0)
            out += "\r\n";
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        // FN is a required property in vCard 3.0, so a contact without a name is written with its
        // address there.
        out += "FN:" + oneLine(contact.name.empty() ? contact.email : contact.name) + "\r\n";
        out += "EMAIL;TYPE=INTERNET:" + oneLine(contact.email) + "\r\n";
        out += "CATEGORIES:" + oneLine(contact.groupName) + "\r\n";
        if (!contact.note.empty())
            out += "NOTE:" + oneLine(contact.note) + "\r\n";
        out += "END:VCARD";
    }
    return out;
}

bool MailContact::isStorableAddress(std::string_view address) {
    // The explicit length keeps the leading NUL in the set. A view built from the bare literal
    // would end at that NUL and hold nothing, and then no address would be refused. An empty
    // address passes this test.
    return address.find_first_of(std::string_view("\0\r\n<>,", 7)) == std::string_view::npos;
}

// Discards the count of skipped addresses; call readVCard to get it or to follow progress.
std::vector<MailContact> MailContact::importVCard(std::string_view input) { return readVCard(input).contacts; }

std::vector<MailContact> MailContact::importCSV(std::string_view input) { return readCSV(input).contacts; }

// A line-by-line state machine over unfolded lines. BEGIN clears the card's fields, property lines
// fill them, and END turns them into contacts. A card that is not closed yields nothing.
MailContactImport MailContact::readVCard(std::string_view input, const ImportProgress& progress) {
    const std::vector<std::string> logical = text::unfoldedLines(input);

    MailContactImport result;
    std::vector<MailContact>& contacts = result.contacts;
    // Lowercased addresses accepted so far in the whole input. The first card with an address
    // wins; a later one adds nothing for it, even under another name.
    std::set<std::string> produced;
    bool inCard = false;
    std::string name;
    std::string group(importedGroup);
    std::string note;
    // Addresses wait here until END, because the name, group or note may come after the EMAIL
    // line.
    std::vector<std::string> candidates;

    std::size_t read = 0;
    std::size_t reported = 0;
    for (const std::string& line : logical) {
        // The 1 stands for the line break that splitting removed. The sum is an estimate, since
        // folded lines and CR LF took more bytes than that.
        read += line.size() + 1;
        if (progress && read - reported >= progressStep) {
            reported = read;
            // Capped because the added 1 can carry the sum past the end when the last line has no
            // break.
            progress(std::min(read, input.size()), input.size());
        }
        std::string trimmedLine = text::spaceTrimmed(line);
        // Used to compare the markers without regard to case. Values are cut from trimmedLine, so
        // they keep theirs.
        std::string upper = text::uppercased(trimmedLine);
        if (upper == "BEGIN:VCARD") {
            // Clearing here keeps a card without a name or note from inheriting those of the card
            // before. A second BEGIN before END drops what was gathered so far.
            name.clear();
            group = importedGroup;
            note.clear();
            candidates.clear();
            inCard = true;
        } else if (upper == "END:VCARD") {
            if (inCard) {
                // One contact for each accepted address, all with the card's name, group and note.
                for (const std::string& candidate : candidates) {
                    std::string address = text::lowercased(text::fullyTrimmed(candidate));
                    if (!contains(address, "@") || produced.count(address))
                        continue;
                    // Refused addresses do not enter the set, so the same one met twice counts
                    // twice. Values without "@" and repeats were passed over above and are not
                    // counted.
                    if (!isStorableAddress(address)) {
                        ++result.skippedAddresses;
                        continue;
                    }
                    produced.insert(address);
                    contacts.push_back(importedContact(name.empty() ? address : name, address, group, note));
                }
            }
            inCard = false;
        } else if (inCard) {
            // The first colon splits the line, so a value may hold more of them: "NOTE:at 10:30"
            // gives the key "NOTE" and the value "at 10:30".
            std::size_t colon = trimmedLine.find(':');
            if (colon == std::string::npos)
                continue;
            std::string key = text::uppercased(std::string_view(trimmedLine).substr(0, colon));
            std::string value = trimmedLine.substr(colon + 1);
            // Turns the line-break escape that oneLine writes back into a real line break.
            value = text::replacingAll(value, "\\n", "\n");
            value = text::replacingAll(value, "\\,", ",");
            value = text::replacingAll(value, "\\;", ";");
            value = text::fullyTrimmed(value);
            // Parameters follow the property name after semicolons: "EMAIL;TYPE=INTERNET" gives
            // the property "EMAIL", and the type is ignored.
            std::vector<std::string> keyPieces = nonEmptyPieces(key, ';');
            std::string property = keyPieces.empty() ? std::string() : keyPieces.front();
            if (property == "FN") {
                // An empty value does not erase an earlier one; among several filled FN lines the
                // last wins.
                if (!value.empty())
                    name = value;
            } else if (property == "EMAIL") {
                if (contains(value, "@"))
                    candidates.push_back(value);
            } else if (property == "CATEGORIES") {
                // A contact has one group, so the first non-empty piece is taken: "Work,Friends"
                // gives "Work".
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
    // A closing report with done equal to total, sent even when the input was too short for a
    // report on the way.
    if (progress)
        progress(input.size(), input.size());
    return result;
}

// Reads the line by grapheme clusters and treats line breaks as ordinary text. For example, a,"b
// ""c"", d",e gives the three fields a, then b "c", d, then e.
std::vector<std::string> MailContact::parseCSVRow(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    bool inQuotes = false;
    std::vector<std::string_view> characters = text::graphemeClusters(line);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        std::string_view c = characters[i];
        if (c == "\"") {
            // Inside quotes a pair stands for one quote; the extra step skips the second, which
            // would otherwise close the field.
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
    // The last field has no comma after it and is added here. So an empty line gives one empty
    // field, and "a," gives two fields.
    fields.push_back(std::move(field));
    return fields;
}

namespace {

// RFC 4180 records over user-perceived characters, handed out one by one with the offset after
// each: a quote with a combining mark on it is no quote, and CR LF is one character.
void forEachCSVRecord(std::string_view text,
                      const std::function<void(std::vector<std::string>&&, bool blank, std::size_t end)>& visit) {
    std::vector<std::string> fields;
    std::string field;
    bool inQuotes = false;
    // Clusters arrive one at a time with no look ahead, so a quote inside quotes first counts as
    // closing, and a quote right after it takes that back. Four quotes in a row open, close,
    // reopen with one quote added, and close: the field is a single quote.
    bool quoteJustClosed = false; // a doubled quote inside quotes is one quote
    bool blank = true;            // nothing but spaces so far (the Part's blank-line test)
    std::size_t offset = 0;
    auto endRecord = [&](std::size_t end) {
        fields.push_back(std::move(field));
        // A moved-from string has no promised content, so it is cleared before reuse. The same
        // holds for fields after the visit, whether or not the visitor took them.
        field.clear();
        visit(std::move(fields), blank, end);
        fields.clear();
        blank = true;
    };
    text::forEachGraphemeCluster(text, [&](std::string_view c) {
        // Counted before the cluster is handled, so the end given for a record includes its line
        // break.
        offset += c.size();
        const bool lineBreak = c == "\r\n" || c == "\n" || c == "\r";
        if (c == "\"") {
            blank = false;
            if (quoteJustClosed) {
                // The second quote of a pair inside quotes: one quote, and still inside.
                field += '"';
                inQuotes = true;
                quoteJustClosed = false;
                return;
            }
            if (inQuotes) {
                inQuotes = false;
                quoteJustClosed = true;
            } else {
                inQuotes = true;
            }
            return;
        }
        quoteJustClosed = false;
        if (lineBreak) {
            if (inQuotes) {
                // The three kinds of line break are all stored as LF inside a field.
                field += '\n';
                return;
            }
            endRecord(offset);
            return;
        }
        // Commas and quotes also make a record non-blank, so a line of ",," is passed on with
        // three empty fields.
        if (c != " " && c != "\t")
            blank = false;
        if (c == "," && !inQuotes) {
            fields.push_back(std::move(field));
            field.clear();
            return;
        }
        field += c;
    });
    // Closes a last record that has no line break after it, or whose quotes were left open. After
    // a final line break all three tests fail, and no extra record appears.
    if (!blank || !field.empty() || !fields.empty())
        endRecord(offset);
}

} // namespace

std::vector<std::vector<std::string>> MailContact::parseCSVRecords(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    // Without this, a byte order mark at the start would become part of the first field.
    forEachCSVRecord(text::replacingAll(text, "\xEF\xBB\xBF", ""),
                     [&](std::vector<std::string>&& fields, bool blank, std::size_t) {
                         if (!blank)
                             records.push_back(std::move(fields));
                     });
    return records;
}

MailContactImport MailContact::readCSV(std::string_view input, const ImportProgress& progress) {
    const std::string textWithoutBOM = text::replacingAll(input, "\xEF\xBB\xBF", ""); // U+FEFF anywhere
    MailContactImport result;
    std::vector<MailContact>& contacts = result.contacts;

    // The order must match the rows of columnWords, which are indexed by these values. It also
    // decides which column a heading gets when it fits several.
    enum Column { emailColumn, nameColumn, groupColumn, noteColumn, columnCount };
    static const std::array<std::vector<std::string_view>, columnCount> columnWords{{
        {"email", "e-mail", "邮箱", "邮件地址"},
        {"name", "姓名", "昵称", "称呼"},
        {"group", "category", "分组", "类别"},
        {"note", "备注", "comment"},
    }};
    // Columns stay unset when there is no header or no heading fits; takeRow then uses its
    // fallbacks.
    std::array<std::optional<std::size_t>, columnCount> columns{};
    bool first = true;
    bool hasHeader = false;
    std::set<std::string> produced;
    std::size_t reported = 0;

    auto takeHeader = [&](const std::vector<std::string>& row) {
        std::vector<std::string> headerCells = row;
        for (std::string& cell : headerCells)
            cell = text::lowercased(text::fullyTrimmed(cell));
        for (const std::string& cell : headerCells) {
            // This list is wider than the words for the email column. A heading of just "Mail"
            // marks the row as a header but sets no email column, and takeRow then searches the
            // cells for an address.
            for (std::string_view word : {"email", "e-mail", "邮箱", "邮件", "mail"}) {
                if (contains(cell, word))
                    hasHeader = true;
            }
        }
        if (!hasHeader)
            return;
        for (std::size_t index = 0; index < headerCells.size(); ++index) {
            for (int column = 0; column < columnCount; ++column) {
                // The first fitting heading keeps a column, and a later one may go to the next
                // column it fits. In "Email,Name,Group name" the third heading also contains
                // "name", but that column is taken, so it becomes the group.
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
    };

    auto takeRow = [&](const std::vector<std::string>& cells) {
        // Gives null both for a column the header lacks and for a row too short to reach it.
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
                // A guess across the row, so it asks for a dot as well as "@"; a cell such as
                // "@home" is passed over.
                if (contains(cell, "@") && contains(cell, ".")) {
                    addressCell = &cell;
                    break;
                }
            }
        }
        if (!addressCell)
            return;
        std::string address = text::lowercased(text::fullyTrimmed(*addressCell));
        if (address.empty() || produced.count(address))
            return;
        if (!isStorableAddress(address)) {
            ++result.skippedAddresses;
            return;
        }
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
    };

    forEachCSVRecord(textWithoutBOM, [&](std::vector<std::string>&& cells, bool blank, std::size_t end) {
        // Stands before the blank test so that long runs of blank lines still move the progress
        // on. Offsets and total both refer to the text without byte order marks.
        if (progress && end - reported >= progressStep) {
            reported = end;
            progress(end, textWithoutBOM.size());
        }
        if (blank)
            return;
        if (first) {
            first = false;
            takeHeader(cells);
            // A header is used up here; a first row that is not one goes on to takeRow as data.
            if (hasHeader)
                return;
        }
        takeRow(cells);
    });
    if (progress)
        progress(textWithoutBOM.size(), textWithoutBOM.size());
    return result;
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

// Must be given the dateForm that toJson used, or createdAt is read in the wrong form.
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
    // Uses ISO 8601 instead of toJson's default form, so this output needs that form named to be
    // read back.
    return out << "MailContact" << json::writeCompact(contact.toJson(JsonDateForm::iso8601));
}

} // namespace tessary

// Covers the same seven fields as the defaulted operator==, so equal contacts hash alike. A field
// left out of equality must be left out here too.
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
