// mailto: links into compose fields, and the missing-attachment reminder.
#include "Content/MailtoURLParser.h"
#include "Content/MissingAttachmentDetector.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Covers two helpers for composing mail: one splits a mailto: link into recipients, copy
// recipients, subject and body, the other looks for words that promise an attachment. Both are
// plain functions of their arguments, so each is tested by a table whose rows give the input and
// the complete expected result. An empty expected value means a refused link in the first table
// and no reminder in the second.
struct MailtoCase {
    const char* name;
    const char* url;
    std::optional<ParsedMailtoURL> expected;
};

class MailtoLinks : public ::testing::TestWithParam<MailtoCase> {};

TEST_P(MailtoLinks, Parses) { EXPECT_EQ(MailtoURLParser::parse(GetParam().url), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, MailtoLinks,
    ::testing::Values(
        MailtoCase{"two_path_addresses_and_cc", "mailto:a@x.example,%20b@y.example?cc=c@z.example",
                   ParsedMailtoURL{"a@x.example, b@y.example", "c@z.example", "", ""}},
        MailtoCase{"literal_space_after_comma", "mailto:a@x.example, b@y.example",
                   ParsedMailtoURL{"a@x.example, b@y.example", "", "", ""}},
        MailtoCase{"upper_case_scheme", "MAILTO:boss@x.example", ParsedMailtoURL{"boss@x.example", "", "", ""}},
        MailtoCase{"https_is_refused", "https://x.example/?to=a@b", std::nullopt},
        MailtoCase{"no_scheme_is_refused", "a@x.example", std::nullopt},
        MailtoCase{"recipients_only_from_to_items", "mailto:?to=a@x.example,,b@x.example,&to=%20c@x.example",
                   ParsedMailtoURL{"a@x.example, b@x.example, c@x.example", "", "", ""}},
        MailtoCase{"subject_any_case_and_encoded_line_breaks",
                   "mailto:a@x.example?Subject=%E4%BD%A0%E5%A5%BD%20there&BODY=line1%0D%0Aline2+plus",
                   ParsedMailtoURL{"a@x.example", "", "你好 there", "line1\r\nline2+plus"}},
        MailtoCase{"later_subject_replaces_and_valueless_item_is_empty", "mailto:a@x.example?subject=one&subject=two&body",
                   ParsedMailtoURL{"a@x.example", "", "two", ""}},
        MailtoCase{"encoded_display_name_in_path", "mailto:%22Li%20Lei%22%20%3Cli@x.example%3E",
                   ParsedMailtoURL{"\"Li Lei\" <li@x.example>", "", "", ""}},
        MailtoCase{"values_are_not_trimmed", "mailto:a@x.example?subject=%20padded%20",
                   ParsedMailtoURL{"a@x.example", "", " padded ", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CueCase {
    const char* name;
    const char* subject;
    const char* body;
    // When true, no reminder is due, whatever the subject and body say.
    bool hasAttachments;
    // Holds the very word that is reported, so the rows also pin which of several matching cues
    // wins.
    std::optional<std::string> expected;
};

class AttachmentCues : public ::testing::TestWithParam<CueCase> {};

TEST_P(AttachmentCues, Detects) {
    const CueCase& c = GetParam();
    EXPECT_EQ(MissingAttachmentDetector::detectMissingCue(c.subject, c.body, c.hasAttachments), c.expected);
}

// The first four rows have their cue below a reply header, a forward line or in quote lines, which
// belong to someone else's text and must not trigger a reminder. Among overlapping cues the table
// order decides, not the length: "see attached" reports "attached". English cues match in any case
// but as whole words, so "unattachedness" gives nothing and "attachments" is reported in its
// plural form. A cue in the subject is enough when the body is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttachmentCues,
    ::testing::Values(
        CueCase{"cue_only_in_quoted_chinese_reply", "周报", "好的，收到。\r\n\r\n在 2026年12月18日 10:00，张三 <z@x.example> 写道：\r\n> 详见附件", false, std::nullopt},
        CueCase{"cue_only_in_forwarded_part", "Fwd: 合同", "请看下面\n---------- 转发邮件 ----------\n发件人：x\n见附件", false, std::nullopt},
        CueCase{"cue_only_below_english_header", "Re: plan", "Sounds good.\n  On Fri, Dec 18, Ann wrote:\nsee attached", false, std::nullopt},
        CueCase{"cue_only_in_quote_lines", "hello", "my reply\n  > attached is the file\n> more", false, std::nullopt},
        CueCase{"subject_mentions_with_empty_body", "合同附件", "", false, "附件"},
        CueCase{"table_order_gives_general_word", "", "请查阅附件中的合同", false, "附件中"},
        CueCase{"later_table_entry_shadowed", "", "请查阅附件", false, "附件"},
        CueCase{"english_any_case", "", "The report is ATTACHED.", false, "attached"},
        CueCase{"see_attached_returns_attached", "", "Please see attached", false, "attached"},
        CueCase{"plural_word", "", "Two attachments follow", false, "attachments"},
        CueCase{"enclosed", "", "Enclosed: the invoice", false, "enclosed"},
        CueCase{"attachment_present", "见附件", "attached", true, std::nullopt},
        CueCase{"blank_subject_and_body", "  ", "\n\t\n", false, std::nullopt},
        CueCase{"no_cue", "Lunch?", "Are you free at noon", false, std::nullopt},
        CueCase{"word_inside_other_word", "", "unattachedness", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessary
