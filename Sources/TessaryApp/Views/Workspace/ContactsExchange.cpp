#include "Views/Workspace/ContactsExchange.h"

#include "Localization/L10n.h"
#include "Platform/Charset.h"
#include "Platform/Text.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace tessary {
namespace {

constexpr std::size_t recentEntriesExamined = 40;

bool startsWithUtf16Mark(std::string_view bytes) {
    return bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
}

// The charsets contacts files are written in, by ICU converter name, and the script of each.
enum class Script { any, han, japanese, korean, latin };
struct Candidate {
    const char* name;
    Script script;
};
constexpr Candidate candidates[] = {
    {"UTF-16LE", Script::any},       {"UTF-16BE", Script::any},       {"GB18030", Script::han},
    {"Big5", Script::han},           {"Shift_JIS", Script::japanese}, {"EUC-KR", Script::korean},
    {"windows-1252", Script::latin}, {"ISO-8859-1", Script::latin},
};

bool within(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }
bool isHan(char32_t c) { return within(c, 0x3400, 0x4DBF) || within(c, 0x4E00, 0x9FFF) || within(c, 0xF900, 0xFAFF); }
bool isCJKPunctuation(char32_t c) {
    return within(c, 0x3000, 0x303F) || within(c, 0xFF00, 0xFFEF) || c == 0xB7 || within(c, 0x2010, 0x2027);
}
bool isWordSeparator(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';' || c == '"' || c == '(' || c == ')' ||
           c == '<' || c == '>' || c == 0xA0;
}
// Punctuation a Latin name may hold: apostrophes, quotes, the middle dot, dashes, the acute accent.
bool isNamePunctuation(char32_t c) {
    return c == 0x2019 || c == 0x2018 || c == 0x201C || c == 0x201D || c == 0xB7 || c == 0x2013 || c == 0x2014 || c == 0xB4;
}

// A Latin reading: every word holding a letter outside ASCII has no more of them than ASCII
// letters, and no symbol among them. CJK bytes read as Latin give words like "Íõ·¼" or "ƒ^ƒiƒJ".
bool readsAsLatinNames(std::string_view utf8) {
    int foreign = 0, ascii = 0;
    bool nonAscii = false, symbol = false;
    auto wordIsWrong = [&] {
        const bool wrong = nonAscii && (symbol || foreign > ascii);
        foreign = ascii = 0;
        nonAscii = symbol = false;
        return wrong;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = text::nextCodePoint(utf8, i);
        if (within(c, 0x80, 0x9F)) return false; // C1 controls are in no name
        if (isWordSeparator(c)) {
            if (wordIsWrong()) return false;
            continue;
        }
        if (c < 0x80) {
            if (text::isAsciiLetter(char(c))) ++ascii;
            else if (std::u32string_view(U"^~`|\\{}[]").find(c) != std::u32string_view::npos) symbol = true;
            continue;
        }
        nonAscii = true;
        if (QChar::isLetter(c)) ++foreign;
        else if (!isNamePunctuation(c)) symbol = true;
    }
    return !wordIsWrong();
}

// Whether a reading is one of a contacts file in that charset: it holds an address, and what it
// gives outside ASCII belongs to the charset's script.
bool isPlausible(const Candidate& candidate, std::string_view utf8) {
    if (utf8.find('@') == std::string_view::npos) return false;
    if (candidate.script == Script::latin) return readsAsLatinNames(utf8);
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = text::nextCodePoint(utf8, i);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            continue;
        }
        bool fits = false;
        switch (candidate.script) {
        case Script::any: fits = !within(c, 0x80, 0x9F) && !within(c, 0xE000, 0xF8FF) && c != 0xFFFD; break;
        case Script::han: fits = isHan(c) || isCJKPunctuation(c) || within(c, 0x3100, 0x312F); break;
        case Script::japanese:
            fits = isHan(c) || isCJKPunctuation(c) || within(c, 0x3040, 0x30FF) || within(c, 0x31F0, 0x31FF);
            break;
        case Script::korean:
            fits = isHan(c) || isCJKPunctuation(c) || within(c, 0xAC00, 0xD7A3) || within(c, 0x1100, 0x11FF) ||
                   within(c, 0x3130, 0x318F);
            break;
        case Script::latin: break;
        }
        if (!fits) return false;
    }
    return true;
}

// The words that hold a byte outside ASCII, one a line, repeated up to a few kilobytes. A contacts
// file holds a few names among much ASCII: ICU's detector gives a multi-byte charset no weight
// below eleven of its characters, and scores a Latin reading on the ASCII around them.
std::string namesSample(std::string_view bytes) {
    std::string words, word;
    bool high = false;
    auto flush = [&] {
        if (high) words += word + '\n';
        word.clear();
        high = false;
    };
    for (const char byte : bytes) {
        if (byte == ',' || byte == '\n' || byte == '\r' || byte == '\t' || byte == ';' || byte == '"' || byte == ' ') {
            flush();
            continue;
        }
        word += byte;
        if (static_cast<unsigned char>(byte) >= 0x80) high = true;
    }
    flush();
    std::string sample;
    while (!words.empty() && sample.size() < 4096) sample += words;
    return sample;
}

int confidenceOf(const std::vector<charset::DetectedCharset>& found, std::string_view name) {
    for (const auto& each : found)
        if (each.name == name) return each.confidence;
    return 0;
}

} // namespace

std::string decodeContactsFile(std::string_view bytes) {
    // A NUL is in no text file: valid "UTF-8" holding one is UTF-16 without a mark.
    if (bytes.find('\0') == std::string_view::npos)
        if (auto utf8 = charset::decodeUtf8(bytes)) return std::move(*utf8);
    if (startsWithUtf16Mark(bytes))
        if (auto utf16 = charset::decodeUtf16(bytes, true)) return std::move(*utf16);

    // Every charset that reads the bytes strictly and plausibly, with the detector's confidence.
    // At equal confidence the earlier tier wins: GB18030 within GB2312 (the common Chinese set),
    // the other CJK sets, GB18030 beyond GB2312, the Latin ones, UTF-16 without a mark.
    struct Reading {
        std::size_t candidate;
        std::string text;
        int confidence;
        int tier;
    };
    const bool withinGB2312 = charset::decode(bytes, "GB2312").has_value();
    std::vector<Reading> readings;
    const auto whole = charset::detect(bytes);
    for (std::size_t index = 0; index < std::size(candidates); ++index) {
        const Candidate& candidate = candidates[index];
        auto text = charset::decode(bytes, candidate.name);
        if (!text || !isPlausible(candidate, *text)) continue;
        int tier = 1;
        if (candidate.script == Script::any) tier = 4;
        else if (candidate.script == Script::latin) tier = 3;
        else if (std::string_view(candidate.name) == "GB18030") tier = withinGB2312 ? 0 : 2;
        readings.push_back({index, std::move(*text), confidenceOf(whole, candidate.name), tier});
    }
    if (readings.empty()) {
        if (auto windows = charset::decode(bytes, "windows-1252")) return std::move(*windows);
        return charset::decodeLatin1(bytes);
    }
    const auto best = [&] {
        return std::min_element(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) {
            return a.confidence != b.confidence ? a.confidence > b.confidence : a.tier < b.tier;
        });
    };
    // Ten is the detector's "not incompatible": no evidence either way, so the names alone decide.
    if (best()->confidence <= 10) {
        const auto names = charset::detect(namesSample(bytes));
        for (Reading& reading : readings) reading.confidence = confidenceOf(names, candidates[reading.candidate].name);
    }
    return std::move(best()->text);
}

MailContactImport readContactsFile(const QString& path, std::string_view text, const MailContact::ImportProgress& progress) {
    const bool vCard = QFileInfo(path).suffix().toLower() == QStringLiteral("vcf") ||
                       text.find("BEGIN:VCARD") != std::string_view::npos;
    return vCard ? MailContact::readVCard(text, progress) : MailContact::readCSV(text, progress);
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
