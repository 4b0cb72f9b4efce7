// Attachment reminder: looks for attachment cue words in the subject and in the part of the
// body the user wrote, above any quoted reply or forwarded message.
#include "Content/MissingAttachmentDetector.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <memory>
#include <vector>

namespace tessary::MissingAttachmentDetector {
namespace {

const RegexList& englishRegexes() {
    static const RegexList regexes = compiledRegexes(englishPatterns);
    return regexes;
}

// The forward and reply headers the quoting writes into plain text, and the common English one.
bool startsQuotedPart(std::string_view line) {
    return text::startsWith(line, "---------- 转发邮件") || (text::startsWith(line, "在 ") && text::endsWith(line, "写道：")) ||
           text::startsWith(line, "On ");
}

} // namespace

std::optional<std::string> detectMissingCue(std::string_view subject, std::string_view body, bool hasAttachments) {
    if (hasAttachments)
        return std::nullopt;

    const std::string normalised = text::replacingAll(body, "\r\n", "\n");
    std::string searched(subject);
    searched += '\n';
    bool first = true;
    for (std::string_view line : text::split(normalised, '\n')) {
        const std::string trimmedLine = text::spaceTrimmed(line);
        if (startsQuotedPart(trimmedLine))
            break;
        if (text::startsWith(trimmedLine, ">"))
            continue;
        if (!first)
            searched += '\n';
        searched += line;
        first = false;
    }
    if (text::trimmed(searched).empty())
        return std::nullopt;

    for (std::string_view keyword : chineseKeywords) {
        if (searched.find(keyword) != std::string::npos)
            return std::string(keyword);
    }

    const std::string lowered = text::lowercased(searched);
    for (const auto& regex : englishRegexes()) {
        if (const auto match = regex->firstMatch(lowered))
            return (*match)[0].text;
    }
    return std::nullopt;
}

} // namespace tessary::MissingAttachmentDetector
