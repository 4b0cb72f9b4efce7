// Modified UTF-7 mailbox names and folder roles.
#include "Protocols/FolderRoleDetector.h"
#include "Protocols/ModifiedUTF7.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Each row is checked in both directions, so the encoded text must be the exact form encode
// produces, not merely one that decode accepts.
struct NameCase {
    const char* situation;
    std::string unicode;
    std::string encoded;
};

// A section holds UTF-16 big-endian in base64 without padding. For ü, U+00FC, the 16 bits
// 0000000011111100 are padded with two zeros and split into 0, 15 and 48, which gives APw. The
// emoji needs a surrogate pair, D83D DCEC, hence six characters.
const NameCase nameCases[] = {
    {"German umlaut", "Entwürfe", "Entw&APw-rfe"},
    {"Japanese run", "日本語", "&ZeVnLIqe-"},
    {"Chinese sent folder", "已发送", "&XfJT0ZAB-"},
    {"ampersand", "A&B", "A&-B"},
    {"control character", "\tx", "&AAk-x"},
    {"printable ASCII", "Archive/2024 [old] ~x", "Archive/2024 [old] ~x"},
    {"emoji outside the BMP", "Mail 📬", "Mail &2D3c7A-"},
    {"mixed runs", "Réunion & 会议", "R&AOk-union &- &TxqLrg-"},
};

} // namespace

TEST(ModifiedUTF7, EncodesAndDecodesTheVectors) {
    for (const auto& c : nameCases) {
        EXPECT_EQ(ModifiedUTF7::encode(c.unicode), c.encoded) << c.situation;
        EXPECT_EQ(ModifiedUTF7::decode(c.encoded), c.unicode) << c.situation;
    }
}

TEST(ModifiedUTF7, MalformedSectionsPassThrough) {
    // A section that cannot be decoded keeps its ampersand and hyphen. "&AA-" carries 12 bits, one
    // whole byte where a UTF-16 unit needs two. Bytes that are not valid UTF-8 are read as
    // Latin-1, so E9 becomes é.
    struct Case {
        const char* situation;
        std::string raw;
        std::string decoded;
    } cases[] = {
        {"lone ampersand", "&", "&"},
        {"no closing hyphen", "a&b", "a&b"},
        {"byte outside the alphabet", "&Jjo!-", "&Jjo!-"},
        {"slash of standard base64", "&Jj/-x", "&Jj/-x"},
        {"odd number of bytes", "&AA-", "&AA-"},
        {"unpaired high surrogate", "&2D0-", "&2D0-"},
        {"empty name", "", ""},
        {"raw UTF-8 from a lax server", "收件箱", "收件箱"},
        {"stray Latin-1 byte", "caf\xE9", "café"},
        // Once searched the rest of the name for a hyphen at every ampersand: quadratic.
        {"a megabyte of ampersands without a hyphen", std::string(1 << 20, '&') + "x", std::string(1 << 20, '&') + "x"},
        {"section after a malformed one", "a&&&b-c&ZeVnLIqe-", "a&&&b-c日本語"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModifiedUTF7::decode(c.raw), c.decoded) << c.situation;
}

TEST(ModifiedUTF7, RoundTripsArbitraryText) {
    // "&-" is the tricky text: it looks like an encoded ampersand, so encode has to write "&--"
    // for decode to give "&-" back.
    for (std::string text : {"Входящие/Спам", "a&&b", "&-", "x\x7Fy", "草稿箱.2024", "tab\tand\nnewline"})
        EXPECT_EQ(ModifiedUTF7::decode(ModifiedUTF7::encode(text)), text) << text;
}

TEST(FolderRoleDetector, AttributesThenNames) {
    // Attributes win over names and are compared without regard to case. Without a matching
    // attribute the last path component decides, after trimming: "A/ Spam " gives junk. "//" has
    // no such component and stays custom.
    struct Case {
        const char* situation;
        std::string raw;
        std::string decoded;
        // When several attributes match, the order of the detector's tests decides, not the order
        // in this list: Junk comes first here, yet the role is trash.
        std::vector<std::string> attributes;
        FolderRole role;
    } cases[] = {
        {"special-use sent whatever the name", "Foo", "Foo", {"\\HasNoChildren", "\\Sent"}, FolderRole::sent},
        {"trash tested before junk", "X", "X", {"\\Junk", "\\Trash"}, FolderRole::trash},
        {"all mail is archive", "[Gmail]/All Mail", "[Gmail]/All Mail", {"\\All"}, FolderRole::archive},
        {"flagged attribute", "Stars", "Stars", {"\\FLAGGED"}, FolderRole::flagged},
        {"leaf after slash", "Folders/Sent Mail", "Folders/Sent Mail", {}, FolderRole::sent},
        {"leaf after dot", "INBOX.Drafts", "INBOX.Drafts", {}, FolderRole::drafts},
        {"decoded Chinese name", "&XfJT0ZAB-", "已发送", {}, FolderRole::sent},
        {"sub-folder called Inbox", "Work/Inbox", "Work/Inbox", {}, FolderRole::inbox},
        {"raw INBOX in any case", "inbox", "inbox", {}, FolderRole::inbox},
        {"Chinese inbox", "&ZTZO9nux-", "收件箱", {}, FolderRole::inbox},
        {"junk e-mail", "Junk E-mail", "Junk E-mail", {}, FolderRole::junk},
        {"deleted items", "Deleted Items", "Deleted Items", {}, FolderRole::trash},
        {"padded leaf", "A/ Spam ", "A/ Spam ", {}, FolderRole::junk},
        {"only delimiters", "//", "//", {}, FolderRole::custom},
        {"plain custom", "Notes", "Notes", {}, FolderRole::custom},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderRoleDetector::detectRole(c.raw, c.decoded, c.attributes), c.role) << c.situation;
}
