// A small line-based iCalendar (RFC 5545) reader: unfolds lines and reads SUMMARY, LOCATION,
// ORGANIZER, DTSTART and DTEND of the first VEVENT only.
#include "Content/CalendarInviteParser.h"

#include "Platform/Text.h"
#include "Platform/Uuid.h"

#include <unicode/uchar.h>

#include <utility>
#include <vector>

namespace tessary {
namespace {

// Finds an invitation in a message and turns its iCalendar text into a filled-in info record.
// Extraction tries the attachments in order and then the text body, handing the bytes to the
// parser, which decodes them, unfolds the lines and dispatches on the property name while inside
// the event. Dates, organiser and escaped text each have a helper that works on one property's
// text. No state outlives a call, and values that cannot be read leave their field absent rather
// than failing the parse. This text stands in when the event has no usable title.
constexpr std::string_view defaultSummary = "日历会议邀请";

// Case-sensitive and satisfied by the text anywhere, even in the middle of a line; parse then
// still returns a result, holding only the defaults.
bool containsEvent(std::string_view text) { return text.find("BEGIN:VEVENT") != std::string_view::npos; }

// Eight numeric characters: a DATE value (all-day). Any Unicode number counts, as the form test
// is about the shape; the parse below then accepts only real dates.
bool isEightNumericCharacters(std::string_view value) {
    // Graphemes are counted here but code points are tested below, so a digit carrying a combining
    // accent passes the count and then fails, the accent having no numeric type.
    if (text::graphemeCount(value) != 8)
        return false;
    // An invalid sequence reads as U+FFFD, which is no number.
    for (std::size_t offset = 0; offset < value.size();) {
        if (u_getIntPropertyValue(static_cast<UChar32>(text::nextCodePoint(value, offset)), UCHAR_NUMERIC_TYPE) == U_NT_NONE)
            return false;
    }
    return true;
}

// A date value with its property's parameters; returns the instant and the all-day flag.
std::pair<std::optional<Date>, bool> parseICSDate(std::string_view rawValue, std::string_view params) {
    const std::string value = text::trimmed(rawValue);
    // The shape alone sets the all-day flag, without looking at a VALUE parameter: "20240315" is
    // all-day, "20240315T090000" is not. The flag stays true even when the digits form no real
    // date and the instant is absent.
    if (isEightNumericCharacters(value))
        return {parseDate(value, "yyyyMMdd", "en_US_POSIX"), true};
    // Tested before TZID, so a value ending in Z is read as UTC whatever zone the parameters name.
    if (text::endsWith(value, "Z"))
        return {parseDate(value, "yyyyMMdd'T'HHmmss'Z'", "en_US_POSIX", "UTC"), false};

    std::string timeZone;
    if (const auto at = text::asciiCaseInsensitiveFind(params, "TZID="); at != std::string_view::npos) {
        std::string_view identifier;
        // The zone runs from after "TZID=" (five characters) to the next semicolon:
        // "DTSTART;TZID=Europe/Berlin;X=1" yields "Europe/Berlin". Quotes around it are trimmed
        // below.
        for (std::string_view piece : text::split(params.substr(at + 5), ';')) {
            if (!piece.empty()) {
                identifier = piece;
                break;
            }
        }
        const std::string candidate = text::trimming(identifier, "\" ");
        if (!candidate.empty() && isKnownTimeZone(candidate))
            timeZone = candidate;
    }
    // Without a known TZID the value is floating time: the device's zone.
    return {parseDate(value, "yyyyMMdd'T'HHmmss", "en_US_POSIX", timeZone), false};
}

// TEXT value escapes (RFC 5545 3.3.11), decoded in one pass so that an escaped backslash
// followed by "n" stays a backslash and an "n".
std::string unescapeICS(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // For backslash, backslash, "n", the first backslash consumes the second and one is
        // written; the "n" is then copied as an ordinary letter. A backslash at the very end, or
        // before a character not listed here, is kept as written.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == 'n' || next == 'N') {
                out += '\n';
                ++i;
                continue;
            }
            if (next == ',' || next == ';' || next == '\\') {
                out += next;
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    // Trimming follows decoding, so escaped line breaks at either end go too, and a value made
    // only of them becomes empty.
    return text::trimmed(out);
}

std::optional<std::string> parseOrganizer(std::string_view leftPart, std::string_view valuePart) {
    std::vector<std::string_view> pieces;
    for (std::string_view piece : text::split(leftPart, ';')) {
        if (!piece.empty())
            pieces.push_back(piece);
    }
    // Piece 0 is the property name, so parameters start at 1. The first non-empty CN wins over the
    // address; an empty one is passed over.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (!text::asciiCaseInsensitiveStartsWith(pieces[i], "CN="))
            continue;
        std::string name = text::trimming(pieces[i].substr(3), "\" ");
        if (!name.empty())
            return name;
    }

    // One pass over the text: removing one "mailto:" must not join its neighbours into another.
    // The pieces between them are copied once (erasing in place was quadratic).
    std::string value;
    std::size_t copied = 0;
    for (auto at = text::asciiCaseInsensitiveFind(valuePart, "mailto:"); at != std::string_view::npos;
         at = text::asciiCaseInsensitiveFind(valuePart, "mailto:", copied)) {
        value.append(valuePart.substr(copied, at - copied));
        // Seven is the length of "mailto:". For "mailmailto:to:x" the match is at 4, "mail" is
        // copied and the search resumes at 11, leaving "mailto:x", which is not scanned again.
        copied = at + 7;
    }
    value.append(valuePart.substr(copied));
    value = text::trimmed(value);
    if (value.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::ostream& operator<<(std::ostream& out, const CalendarInviteInfo& info) {
    out << "CalendarInviteInfo{\"" << info.summary << "\", start: ";
    out << (info.startDate ? info.startDate->iso8601() : std::string("none")) << ", end: ";
    out << (info.endDate ? info.endDate->iso8601() : std::string("none")) << ", allDay: " << info.isAllDay;
    out << ", location: " << info.location.value_or("none") << ", organizer: " << info.organizer.value_or("none") << "}";
    return out;
}

std::optional<CalendarInviteInfo> CalendarInviteParser::extract(const MailMessage& message) {
    for (const MailAttachment& attachment : message.attachments) {
        // Either sign is enough: a MIME type containing "calendar" or a file name ending in
        // ".ics", both in any letter case.
        const bool isCalendar = text::lowercased(attachment.mimeType).find("calendar") != std::string::npos ||
                                text::endsWith(text::lowercased(attachment.filename), ".ics");
        if (!isCalendar || !attachment.data)
            continue;
        // An attachment without an event does not end the search; the next one is tried, and after
        // them the text body.
        if (auto info = parse(*attachment.data))
            return info;
    }
    if (message.textBody && containsEvent(*message.textBody))
        return parse(bytesFromString(*message.textBody));
    return std::nullopt;
}

std::optional<CalendarInviteInfo> CalendarInviteParser::parse(const Bytes& icsData) {
    const std::string raw = stringFromBytes(icsData);
    // Bytes that are not valid UTF-8 are taken as Latin-1, where each byte stands for a character,
    // so this step cannot reject the input.
    const std::string decoded = text::isValidUtf8(raw) ? raw : text::latin1ToUtf8(raw);
    if (!containsEvent(decoded))
        return std::nullopt;

    CalendarInviteInfo info;
    std::optional<std::string> title;
    bool insideEvent = false;
    for (const std::string& collected : text::unfoldedLines(decoded)) {
        const std::string line = text::spaceTrimmed(collected);
        const std::string upper = text::uppercased(line);
        if (upper == "BEGIN:VEVENT") {
            insideEvent = true;
            continue;
        }
        // Stopping here keeps later events from overwriting the first one's fields.
        if (upper == "END:VEVENT")
            break;
        if (!insideEvent)
            continue;

        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string_view left = std::string_view(line).substr(0, colon);
        const std::string_view value = std::string_view(line).substr(colon + 1);
        std::string name;
        // The name is the first non-empty piece before the colon, upper-cased so that
        // "dtstart;TZID=..." is still recognised; the parameters stay in the left part for the
        // helpers.
        for (std::string_view piece : text::split(left, ';')) {
            if (!piece.empty()) {
                name = text::uppercased(piece);
                break;
            }
        }

        if (name == "SUMMARY") {
            // A repeated SUMMARY replaces the earlier one, even with an empty text, whereas an
            // empty LOCATION leaves the earlier location in place.
            title = unescapeICS(value);
        } else if (name == "LOCATION") {
            std::string location = unescapeICS(value);
            if (!location.empty())
                info.location = std::move(location);
        } else if (name == "ORGANIZER") {
            info.organizer = parseOrganizer(left, value);
        } else if (name == "DTSTART") {
            auto [date, allDay] = parseICSDate(value, left);
            info.startDate = date;
            // Only DTSTART decides the all-day flag; the one computed for DTEND is dropped.
            info.isAllDay = allDay;
        } else if (name == "DTEND") {
            info.endDate = parseICSDate(value, left).first;
        }
    }

    // Equality compares the id as well, so two parses of the same bytes give unequal records.
    info.id = Uuid::random().string();
    info.summary = title && !title->empty() ? *title : std::string(defaultSummary);
    // The original bytes are kept, not the text decoded from them, so a Latin-1 invitation keeps
    // its own encoding.
    info.rawICSData = icsData;
    return info;
}

} // namespace tessary

// Covers the same fields as the defaulted equality, so equal records hash alike. The random id is
// among them, so separate parses of one invitation are expected to hash differently.
std::size_t std::hash<tessary::CalendarInviteInfo>::operator()(const tessary::CalendarInviteInfo& info) const noexcept {
    std::size_t seed = 0;
    tessary::hashCombine(seed, info.id);
    tessary::hashCombine(seed, info.summary);
    tessary::hashCombine(seed, info.startDate);
    tessary::hashCombine(seed, info.endDate);
    tessary::hashCombine(seed, info.isAllDay);
    tessary::hashCombine(seed, info.location);
    tessary::hashCombine(seed, info.organizer);
    tessary::hashCombine(seed, info.rawICSData);
    return seed;
}
