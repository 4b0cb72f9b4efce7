// Pattern-based extraction of verification codes, tracking, ticket and receipt numbers and
// amounts. One highlight per kind; a value found once is not offered again under another kind.
#include "Content/SmartContentExtractor.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <memory>
#include <set>

namespace tessary {
namespace {

// Finds values worth copying in a message by running fixed patterns over the subject and the start
// of the text. extract() passes one HighlightList through the steps in a set order: verification
// code, tracking number, ticket, receipt, amount. The order matters, because appendNumber skips a
// ticket or receipt value that an earlier step has already stored. codeOrTrackingNumber runs only
// the first two steps and returns the first result. Each pattern is compiled once, on first use,
// and puts the wanted value in group 1.
constexpr std::size_t maxSearchedCharacters = 4000;

RegexOptions caseInsensitive() {
    RegexOptions options;
    options.caseInsensitive = true;
    return options;
}

using PatternSet = RegexList;

// Ignoring case lets a lower-case number match as well; the captured value keeps the spelling of
// the message.
PatternSet compile(std::initializer_list<std::string_view> patterns) { return compiledRegexes(patterns, caseInsensitive()); }

const PatternSet& otpRegexes() {
    // Up to 16 characters that are neither digits nor ASCII letters may stand between cue and
    // code, so Chinese words, colons and line breaks fit in the gap. A run of nine digits gives no
    // match at all, not its first eight.
    static const PatternSet set = compile({
        "(?:验证码|校验码|动态码|安全码|一次性代码|口令)[^\\dA-Za-z]{0,16}(\\d{4,8})\\b",
        "(?:verification\\s+code|security\\s+code|one-time\\s+code|login\\s+code|passcode|OTP|your\\s+code(?:\\s+is)?)[^\\dA-Za-z]{0,16}(\\d{4,8})\\b",
    });
    return set;
}

const PatternSet& trackingRegex() {
    static const PatternSet set = compile({"\\b((?:SF|JD|YT|ZT|ST|YD|EMS)\\d{9,15})\\b"});
    return set;
}

const PatternSet& ticketRegexes() {
    // The English pattern also captures ordinary words: "ticket is pending" yields "pending".
    // appendNumber sorts these out by asking for a digit.
    static const PatternSet set = compile({
        "(?:工单号|工单编号|服务单号|客服单号|案件编号|咨询编号)[\\s：:#No.]*([A-Za-z0-9][A-Za-z0-9_-]{3,24})",
        "(?:\\b(?:ticket|case|support\\s+request|request|incident)(?:\\s+(?:id|no\\.?|number))?)\\s*(?:#|:|is\\b)?\\s*#?([A-Za-z0-9][A-Za-z0-9_-]{3,24})\\b",
    });
    return set;
}

const PatternSet& receiptRegexes() {
    static const PatternSet set = compile({
        "(?:收据号|收据编号|发票号|发票号码|订单号|订单编号|交易单号)[\\s：:#No.]*([A-Za-z0-9][A-Za-z0-9_-]{3,28})",
        "(?:\\b(?:receipt|invoice|order)(?:\\s+(?:id|no\\.?|number))?)\\s*(?:#|:|is\\b)?\\s*#?([A-Za-z0-9][A-Za-z0-9_-]{3,28})\\b",
    });
    return set;
}

const PatternSet& amountRegex() {
    static const PatternSet set = compile({
        "(?:¥|￥|RMB\\s*|USD\\s*|\\$)(\\d{1,3}(?:,\\d{3})*(?:\\.\\d{1,2})?|\\d+(?:\\.\\d{1,2})?)",
    });
    return set;
}

std::string_view caption(SmartHighlightKind kind) {
    switch (kind) {
    case SmartHighlightKind::verificationCode: return "验证码";
    case SmartHighlightKind::trackingNumber: return "运单";
    case SmartHighlightKind::ticketNumber: return "工单号";
    case SmartHighlightKind::receiptNumber: return "收据号";
    case SmartHighlightKind::amount: return "金额";
    }
    return "";
}

std::string trimmingTicketPunctuation(std::string_view value) { return text::trimming(value, ".,;:)]}"); }

bool containsDecimalDigit(std::string_view value) {
    // The captured group only ever holds ASCII letters, digits, "_" and "-".
    return value.find_first_of("0123456789") != std::string_view::npos;
}

// Collects highlights in the order found and keeps two indexes over them. The ids combine kind and
// value, so they stop exact repeats within a kind; the lower-cased values carry no kind and let
// hasValue spot the same number under another one, whatever its case.
class HighlightList {
public:
    void appendUnique(SmartHighlight highlight) {
        if (!m_ids.insert(highlight.id).second)
            return;
        // Has to come before the move below, which empties copyValue.
        m_values.insert(text::lowercased(highlight.copyValue));
        m_result.push_back(std::move(highlight));
    }
    bool hasValue(std::string_view value) const { return m_values.count(text::lowercased(value)) > 0; }
    // Moves the result out but leaves both indexes filled, so the list is finished after this
    // call.
    std::vector<SmartHighlight> take() { return std::move(m_result); }

private:
    std::set<std::string> m_ids;
    std::set<std::string> m_values;
    std::vector<SmartHighlight> m_result;
};

// The label shows caption and value, as in "验证码 482913", while the copied value is the bare
// number.
SmartHighlight makeHighlight(SmartHighlightKind kind, const std::string& value) {
    return SmartHighlight(kind, std::string(caption(kind)) + " " + value, value);
}

// Ticket and receipt numbers: per pattern only the first plausible value counts; when that one
// was already found under another kind, the pattern is given up and the next one tried.
void appendNumber(const PatternSet& patterns, SmartHighlightKind kind, std::string_view searched, HighlightList& list) {
    for (const auto& regex : patterns) {
        for (const RegexMatch& match : regex->allMatches(searched)) {
            if (match.size() < 2 || !match[1].matched)
                continue;
            const std::string value = trimmingTicketPunctuation(match[1].text);
            // An implausible value only skips this match; the search goes on with the next match
            // of the same pattern.
            if (text::graphemeCount(value) < 4 || !containsDecimalDigit(value))
                continue;
            // With "Order SF1234567890" the tracking step has already stored the number, so the
            // receipt step meets it again here and does not list it twice.
            if (list.hasValue(value))
                break;
            list.appendUnique(makeHighlight(kind, value));
            // Leaves both loops, which keeps it to one highlight per kind.
            return;
        }
    }
}

// The subject, a line break and the start of the text: what the patterns look at.
std::string searchedText(std::string_view subject, std::string_view text) {
    // The line break keeps the last word of the subject apart from the first word of the text. A
    // cue can still reach across it: the subject "Your code" followed by a text that starts with
    // "482913" gives that code.
    std::string searched(subject);
    searched += '\n';
    // The limit applies to the text alone, not to the subject, and bounds the work of the patterns
    // on long messages. Counting graphemes avoids cutting inside a visible character.
    searched += text::graphemeCount(text) > maxSearchedCharacters ? text::graphemePrefix(text, maxSearchedCharacters)
                                                                  : std::string(text);
    return searched;
}

// The first verification code, then a tracking number.
void appendCodeAndTracking(const std::string& searched, HighlightList& list) {
    for (const auto& regex : otpRegexes()) {
        const auto match = regex->firstMatch(searched);
        if (match && match->size() > 1 && (*match)[1].matched) {
            list.appendUnique(makeHighlight(SmartHighlightKind::verificationCode, (*match)[1].text));
            // The Chinese cues are tried first, and a hit there means the English pattern is not
            // run.
            break;
        }
    }

    for (const auto& regex : trackingRegex()) {
        const auto match = regex->firstMatch(searched);
        if (match && match->size() > 1 && (*match)[1].matched)
            list.appendUnique(makeHighlight(SmartHighlightKind::trackingNumber, (*match)[1].text));
    }
}

} // namespace

// These strings form the first part of every highlight id, so changing one changes the ids, and
// two kinds must not share a string.
std::string_view rawValue(SmartHighlightKind kind) {
    switch (kind) {
    case SmartHighlightKind::verificationCode: return "verificationCode";
    case SmartHighlightKind::trackingNumber: return "trackingNumber";
    case SmartHighlightKind::ticketNumber: return "ticketNumber";
    case SmartHighlightKind::receiptNumber: return "receiptNumber";
    case SmartHighlightKind::amount: return "amount";
    }
    return "";
}

// Members are initialised in the order of their declaration, not of this list. id must stay
// declared before copyValue, because it reads the parameter that copyValue's initialiser moves
// from.
SmartHighlight::SmartHighlight(SmartHighlightKind kind, std::string label, std::string copyValue)
    : id(std::string(rawValue(kind)) + "::" + copyValue), kind(kind), label(std::move(label)),
      copyValue(std::move(copyValue)) {}

bool SmartHighlight::isSearchable() const {
    return kind == SmartHighlightKind::trackingNumber || kind == SmartHighlightKind::ticketNumber ||
           kind == SmartHighlightKind::receiptNumber;
}

std::ostream& operator<<(std::ostream& out, const SmartHighlight& highlight) {
    return out << "SmartHighlight{" << highlight.id << ", \"" << highlight.label << "\"}";
}

std::vector<SmartHighlight> SmartContentExtractor::extract(std::string_view subject, std::string_view text) {
    const std::string searched = searchedText(subject, text);
    HighlightList list;
    appendCodeAndTracking(searched, list);
    appendNumber(ticketRegexes(), SmartHighlightKind::ticketNumber, searched, list);
    appendNumber(receiptRegexes(), SmartHighlightKind::receiptNumber, searched, list);

    for (const auto& regex : amountRegex()) {
        if (const auto match = regex->firstMatch(searched)) {
            // Takes the whole match instead of group 1, so the currency sign stays in the value:
            // "$1,234.50" is copied with its "$". Unlike ticket and receipt numbers, amounts are
            // not compared with values found earlier.
            const std::string value = text::spaceTrimmed((*match)[0].text);
            list.appendUnique(SmartHighlight(SmartHighlightKind::amount, "金额 " + value, value));
        }
    }

    return list.take();
}

std::optional<SmartHighlight> SmartContentExtractor::codeOrTrackingNumber(std::string_view subject,
                                                                         std::string_view text) {
    HighlightList list;
    appendCodeAndTracking(searchedText(subject, text), list);
    std::vector<SmartHighlight> found = list.take();
    if (found.empty())
        return std::nullopt;
    // The code is appended before the tracking number, so the front is the code when both were
    // found.
    return std::move(found.front());
}

} // namespace tessary

std::size_t std::hash<tessary::SmartHighlight>::operator()(const tessary::SmartHighlight& highlight) const noexcept {
    std::size_t seed = 0;
    // Equal highlights must have equal hashes, so a field mixed in here has to take part in the
    // equality comparison too.
    tessary::hashCombine(seed, highlight.id);
    tessary::hashCombine(seed, highlight.kind);
    tessary::hashCombine(seed, highlight.label);
    tessary::hashCombine(seed, highlight.copyValue);
    return seed;
}
