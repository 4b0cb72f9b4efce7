// The reminder before sending: the subject or the user's own text mentions an attachment, but
// nothing is attached.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::MissingAttachmentDetector {

// Tried in this order; exact matches.
inline constexpr std::array<std::string_view, 11> chineseKeywords{
    "见附件", "详见附件", "请查收附件", "附上", "附件如下", "附件中", "附件为", "附件请", "附后", "附件", "请查阅附件",
};
// Regular expressions tried in this order over the lower-cased text.
inline constexpr std::array<std::string_view, 6> englishPatterns{
    "\\battached\\b", "\\battachment\\b", "\\battachments\\b", "\\bsee attached\\b", "\\bfind attached\\b", "\\benclosed\\b",
};

// The cue word that should make the user confirm, absent when there is none or files are attached.
std::optional<std::string> detectMissingCue(std::string_view subject, std::string_view body, bool hasAttachments);

} // namespace tessary::MissingAttachmentDetector
