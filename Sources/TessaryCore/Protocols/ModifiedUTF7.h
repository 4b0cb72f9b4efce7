// IMAP mailbox names (RFC 3501 section 5.1.3): the server's modified UTF-7 form and the Unicode
// form shown to users.
#pragma once

#include <string>
#include <string_view>

namespace tessary {

struct ModifiedUTF7 {
    ModifiedUTF7() = delete;

    // Unicode name -> modified UTF-7. Never fails.
    static std::string encode(std::string_view name);
    // Raw mailbox name -> Unicode. Never fails: malformed sections pass through unchanged.
    static std::string decode(std::string_view rawName);
};

} // namespace tessary
