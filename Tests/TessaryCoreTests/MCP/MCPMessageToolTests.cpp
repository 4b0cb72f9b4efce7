// The tools on stored messages and templates that need no server: reading a stored message, the
// local half of the flag tool, labels, snoozes, notes and the template tools.
#include "MCPHandlerFixture.h"

#include "Platform/Text.h"

namespace tessary::testing {
namespace {

using Json = JsonValue;

// Exercises the tools that work on one stored message or on templates, plus the checks send_email
// makes before it sends. The fixture stores three copies of one mail with the same Message-ID: two
// in folders of the first account and one in the second account. A tool changes one copy, and the
// tests then read the store directly to see which of the others followed. Where a tool refuses its
// input, the exact error text is compared, which also shows the order in which arguments are
// judged.
struct MessageToolFixture : MCPHandlerFixture {
    // Accounts come first, then folders, then messages, because each initialiser uses members
    // declared above it.
    MailAccount account = [] {
        MailAccount result = makeAccount(1);
        result.isDemo = true; // never contacted
        return result;
    }();
    MailAccount other = makeAccount(2, 2000);
    MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    MailFolder archive = makeFolder(account, "Archive", FolderRole::archive);
    MailFolder otherInbox = makeFolder(other, "INBOX", FolderRole::inbox);
    MailMessage message = makeMessage(inbox, 1, "Quarterly plan", "<plan@example.com>");
    MailMessage archivedCopy = makeMessage(archive, 7, "Quarterly plan", "<plan@example.com>");
    MailMessage otherCopy = makeMessage(otherInbox, 1, "Quarterly plan", "<plan@example.com>");

    void SetUp() override {
        store.upsertAccount(account);
        store.upsertAccount(other);
        store.upsertFolders({inbox, archive, otherInbox});
        store.upsertMessages({message, archivedCopy, otherCopy});
    }

    // Returns a copy as the store holds it now, so call it again after each change. The result is
    // dereferenced unchecked: pass only ids that are in the store.
    MailMessage stored(const std::string& id) { return *store.fetchMessageDetail(id); }
};

TEST_F(MessageToolFixture, LabelsAreReadTrimmedAndLowerCasedAndGoToSameAccountCopies) {
    struct Case {
        std::optional<Json> label;
        std::optional<MailLabelColor> stored;
        std::string answered;
    };
    // Colours and clearing values alternate, so each clearing case has a label to remove. The
    // cases share one message and depend on this order.
    const std::vector<Case> cases = {
        {Json("RED "), MailLabelColor::red, "red"},
        {Json("none"), std::nullopt, ""},
        {Json("blue"), MailLabelColor::blue, "blue"},
        {Json("clear"), std::nullopt, ""},
        {Json("green"), MailLabelColor::green, "green"},
        {Json(""), std::nullopt, ""},
        {Json("purple"), MailLabelColor::purple, "purple"},
        {std::nullopt, std::nullopt, ""},
        {Json("orange"), MailLabelColor::orange, "orange"},
        {Json(5), std::nullopt, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label ? testCase.label->dump() : "absent");
        Json args = {{"message_id", message.id}};
        if (testCase.label)
            args["label"] = *testCase.label;
        EXPECT_EQ(value("set_email_label", args),
                  Json({{"status", "updated"}, {"message_id", message.id}, {"color_label", testCase.answered}}));
        // A cleared label is absent in the store, while the tool answers it as an empty string.
        EXPECT_EQ(stored(message.id).colorLabel, testCase.stored);
        EXPECT_EQ(stored(archivedCopy.id).colorLabel, testCase.stored);
        // The copy in the other account has the same Message-ID and must still stay unlabelled.
        EXPECT_EQ(stored(otherCopy.id).colorLabel, std::nullopt);
    }
    // The text quotes the label after trimming and lower-casing, so " YELLOW" appears as "yellow".
    EXPECT_EQ(error("set_email_label", {{"message_id", message.id}, {"label", " YELLOW"}}),
              "无效的颜色标签「yellow」，支持：red / orange / green / blue / purple 或留空清除");
    // The message is looked up before the label is judged.
    EXPECT_EQ(error("set_email_label", {{"message_id", "nope"}, {"label", "yellow"}}), "未找到邮件：nope");
    EXPECT_EQ(error("set_email_label", {{"message_id", ""}}), "缺少 message_id 参数");
    // An id of the wrong type is treated like a missing one; 12 is not turned into text.
    EXPECT_EQ(error("set_email_label", {{"message_id", 12}}), "缺少 message_id 参数");
    // Labelling must leave the read and starred flags alone.
    EXPECT_FALSE(stored(message.id).isRead);
    EXPECT_FALSE(stored(message.id).isStarred);
}

TEST_F(MessageToolFixture, SnoozeTimesAreInternetDateTimesWrittenBackInUTC) {
    struct Case {
        std::string given;
        std::optional<std::string> answered; // absent: refused
    };
    // Offsets are converted to UTC: 09:00 at +08:00 becomes 01:00, and 09:00 at -05:30 becomes
    // 14:30. Blank text clears the snooze. Fractions of a second, a missing time, missing seconds
    // and a missing offset are each refused.
    const std::vector<Case> cases = {
        {"2025-03-01T09:00:00+08:00", "2025-03-01T01:00:00Z"},
        {"2026-12-02T09:00:00Z", "2026-12-02T09:00:00Z"},
        {"  2026-12-02T09:00:00-05:30 ", "2026-12-02T14:30:00Z"},
        {"2001-01-01T00:00:00Z", "2001-01-01T00:00:00Z"},
        {"   ", ""},
        {"", ""},
        {"2026-12-02T09:00:00.500Z", std::nullopt},
        {"2026-12-02", std::nullopt},
        {"2026-12-02T09:00:00", std::nullopt},
        {"2026-12-02T09:00Z", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.given);
        Json args = {{"message_id", message.id}, {"snooze_until_iso", testCase.given}};
        if (!testCase.answered) {
            // The refused text is quoted after trimming, so the expected message trims it in the
            // same way.
            EXPECT_EQ(error("set_email_snooze", args), "无效的 ISO-8601 时间格式：" + text::trimmed(testCase.given));
            continue;
        }
        EXPECT_EQ(value("set_email_snooze", args),
                  Json({{"status", "updated"}, {"message_id", message.id}, {"snooze_until", *testCase.answered}}));
        // The tool was given the inbox message, but the archived copy is read here, which proves
        // that the snooze reached it. No snooze becomes "" to match the blank cases.
        std::optional<Date> snooze = stored(archivedCopy.id).snoozeUntil;
        EXPECT_EQ(snooze ? snooze->iso8601() : "", *testCase.answered);
    }
    // No time is given in this call, yet the unknown id is what gets reported.
    EXPECT_EQ(error("set_email_snooze", {{"message_id", "nope"}}), "未找到邮件：nope");
    EXPECT_EQ(error("set_email_snooze", Json::object()), "缺少 message_id 参数");

    // A snooze in the past leads the to-do list, ahead of a label without a snooze.
    store.setMessageLabel(otherCopy.id, MailLabelColor::red);
    // The last accepted case above was blank and cleared the snooze, so it is set afresh here.
    value("set_email_snooze", {{"message_id", message.id}, {"snooze_until_iso", "2001-01-01T00:00:00Z"}});
    Json todo = value("list_todo_emails");
    // Three stored messages carry a mark, but the two copies in the first account count as one
    // row.
    ASSERT_EQ(todo.size(), 2u);
    // The account is compared and not the id, so the test does not depend on which of the two
    // copies stands for the pair.
    EXPECT_EQ(todo[0]["account_email"], account.emailAddress);
    EXPECT_EQ(todo[1]["id"], otherCopy.id);
}

TEST_F(MessageToolFixture, NotesAreStoredTrimmedAndBlankOrMistypedOnesClearTheNote) {
    EXPECT_EQ(value("set_email_note", {{"message_id", message.id}, {"note", "  call Bob\n"}}),
              Json({{"status", "updated"}, {"message_id", message.id}, {"private_note", "call Bob"}}));
    EXPECT_EQ(stored(archivedCopy.id).privateNote, "call Bob");
    // A note of the wrong type is no error: it clears the note just stored.
    EXPECT_EQ(value("set_email_note", {{"message_id", message.id}, {"note", 5}})["private_note"], "");
    // Clearing leaves no note at all in the store, not an empty one.
    EXPECT_EQ(stored(message.id).privateNote, std::nullopt);
    // Stores a note again, so that the blank one in the next call has something to clear.
    value("set_email_note", {{"message_id", message.id}, {"note", "x"}});
    EXPECT_EQ(value("set_email_note", {{"message_id", message.id}, {"note", "   "}})["private_note"], "");
    EXPECT_EQ(stored(message.id).privateNote, std::nullopt);
    // Notes and labels are trimmed but message ids are not, so a leading space makes the id
    // unknown, and the error quotes it with the space.
    EXPECT_EQ(error("set_email_note", {{"message_id", " " + message.id}}), "未找到邮件： " + message.id);
    EXPECT_EQ(error("set_email_note", {{"note", "x"}}), "缺少 message_id 参数");
}

TEST_F(MessageToolFixture, MarkMessagesChangesTheStoreAndCountsFoundIds) {
    // The list must be non-empty and hold strings alone. A single id outside an array is refused
    // too, unlike a single recipient in send_email.
    EXPECT_EQ(error("mark_messages", {{"message_ids", Json::array()}, {"is_read", true}}), "请提供 message_ids 数组");
    EXPECT_EQ(error("mark_messages", {{"message_ids", {message.id, 3}}, {"is_read", true}}), "请提供 message_ids 数组");
    EXPECT_EQ(error("mark_messages", {{"message_ids", message.id}, {"is_read", true}}), "请提供 message_ids 数组");
    // Nothing found: the flag arguments are not looked at.
    EXPECT_EQ(value("mark_messages", {{"message_ids", {"a", "b"}}}), Json({{"updated", 0}}));
    // "true" in quotes is not a boolean, so neither flag counts as given. The message must stay
    // unread after the refusal.
    EXPECT_EQ(error("mark_messages", {{"message_ids", {message.id}}, {"is_read", "true"}}),
              "请至少指定 is_read 或 is_starred 参数之一");
    EXPECT_FALSE(stored(message.id).isRead);

    // The count is 3: message.id is counted twice because it is listed twice, otherCopy once, and
    // "missing" not at all. The archived copy is changed as well but not counted, since its id was
    // not sent.
    EXPECT_EQ(value("mark_messages",
                    {{"message_ids", {message.id, "missing", otherCopy.id, message.id}}, {"is_read", true}, {"is_starred", true}}),
              Json({{"updated", 3}}));
    // otherCopy is marked because it was named in the call; archivedCopy follows as a copy within
    // the same account.
    for (const std::string& id : {message.id, archivedCopy.id, otherCopy.id}) {
        EXPECT_TRUE(stored(id).isRead) << id;
        EXPECT_TRUE(stored(id).isStarred) << id;
    }
    // The folder's unread count must follow the flag: 0 after marking as read, and 1 again once
    // the message is marked unread below.
    EXPECT_EQ(store.fetchFolders(account.id).front().unreadCount, 0);
    EXPECT_EQ(value("mark_messages", {{"message_ids", {message.id}}, {"is_read", false}}), Json({{"updated", 1}}));
    EXPECT_FALSE(stored(message.id).isRead);
    // is_starred was left out of the last call, so the star set earlier must survive.
    EXPECT_TRUE(stored(message.id).isStarred);
    EXPECT_EQ(store.fetchFolders(account.id).front().unreadCount, 1);
}

TEST_F(MessageToolFixture, ReadMessageAnswersFromTheStore) {
    MailMessage full = makeMessage(inbox, 2, "Invoice 2024 code 834592");
    full.from = EmailAddress{.address = "billing@example.com"};
    full.to = {EmailAddress{.name = "Bob \"B\"", .address = "bob@example.com"}, EmailAddress{.address = "c@example.com"}};
    full.cc = {EmailAddress{.name = "Carol", .address = "carol@example.com"}};
    // There is no text body, so text_body has to be derived from this HTML.
    full.htmlBody = "<p>Hello <b>there</b></p>";
    full.isBodyLoaded = true;
    full.hasAttachments = true;
    full.attachments = {
        MailAttachment{.id = "a1", .messageId = full.id, .filename = "logo.png", .mimeType = "image/png", .size = 10,
                       .contentId = "logo", .isInline = true, .data = Bytes{1, 2}},
        MailAttachment{.id = "a2", .messageId = full.id, .filename = "invite.ics", .mimeType = "text/calendar",
                       .size = 0, .data = bytesFromString("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Planning\r\n"
                                                          "DTSTART:20261202T090000Z\r\nLOCATION:Room 1\r\n"
                                                          "END:VEVENT\r\nEND:VCALENDAR\r\n")},
    };
    // The size can be taken only once the data exists, hence the 0 above. It must be set before
    // the message is stored, as the answer is compared with it.
    full.attachments[1].size = static_cast<std::int64_t>(full.attachments[1].data->size());
    store.upsertMessage(full);
    store.setMessageNote(full.id, "pay");

    Json read = value("read_message", {{"message_id", full.id}});
    EXPECT_EQ(read["id"], full.id);
    EXPECT_EQ(read["account_email"], account.emailAddress);
    EXPECT_EQ(read["from"], "billing@example.com");
    // A name is put in quotes, with quotes inside it escaped by a backslash. An address without a
    // name stands bare.
    EXPECT_EQ(read["to"], Json::array({"\"Bob \\\"B\\\"\" <bob@example.com>", "c@example.com"}));
    EXPECT_EQ(read["cc"], Json::array({"\"Carol\" <carol@example.com>"}));
    EXPECT_EQ(read["date"], "2023-11-14T22:13:22Z");
    EXPECT_EQ(read["private_note"], "pay");
    EXPECT_EQ(read["color_label"], "");
    EXPECT_EQ(read["snooze_until"], "");
    EXPECT_EQ(read["is_read"], false);
    // "Hello there" spans the bold tag in the HTML, so finding it in one piece shows that tags are
    // removed without breaking the text.
    EXPECT_NE(read["text_body"].get<std::string>().find("Hello there"), std::string::npos);
    EXPECT_EQ(read["text_body"].get<std::string>().find('<'), std::string::npos);
    // The inline logo is left out, so one of the two stored attachments remains.
    ASSERT_EQ(read["attachments"].size(), 1u);
    EXPECT_EQ(read["attachments"][0],
              Json({{"filename", "invite.ics"}, {"mime_type", "text/calendar"}, {"size", full.attachments[1].size}}));
    ASSERT_FALSE(read["smart_highlights"].empty());
    for (const Json& highlight : read["smart_highlights"]) {
        EXPECT_TRUE(highlight.contains("label"));
        EXPECT_TRUE(highlight.contains("kind"));
        EXPECT_TRUE(highlight.contains("value"));
    }
    // The invite is read from the text/calendar attachment. It has no end and no organizer, and
    // such fields are answered as empty strings, not left out.
    EXPECT_EQ(read["calendar_invite"], Json({{"summary", "Planning"},
                                             {"start", "2026-12-02T09:00:00Z"},
                                             {"end", ""},
                                             {"is_all_day", false},
                                             {"location", "Room 1"},
                                             {"organizer", ""}}));
    // Reading through the tool must not mark the message as read.
    EXPECT_FALSE(stored(full.id).isRead);

    // A present but empty text body wins over the HTML body; without both, the snippet.
    MailMessage empty = makeMessage(inbox, 3, "Empty");
    empty.textBody = "";
    empty.htmlBody = "<p>ignored</p>";
    empty.isBodyLoaded = true;
    store.upsertMessage(empty);
    EXPECT_EQ(value("read_message", {{"message_id", empty.id}})["text_body"], "");
    Json headersOnly = value("read_message", {{"message_id", message.id}});
    EXPECT_EQ(headersOnly["text_body"], "snippet of Quarterly plan");
    // Without an invite the member is missing altogether, so callers test for its presence and not
    // for null.
    EXPECT_FALSE(headersOnly.contains("calendar_invite"));

    EXPECT_EQ(error("read_message", Json::object()), "缺少 message_id 参数");
    EXPECT_EQ(error("read_message", {{"message_id", ""}}), "缺少 message_id 参数");
    // The trailing space is kept, both in the lookup and in the quoted id.
    EXPECT_EQ(error("read_message", {{"message_id", full.id + " "}}), "未找到邮件：" + full.id + " ");
}

TEST_F(MessageToolFixture, TemplatesListSaveAndDelete) {
    Json builtIn = value("list_templates");
    ASSERT_EQ(builtIn.size(), 6u);
    for (const Json& row : builtIn) {
        EXPECT_EQ(row["is_built_in"], true);
        // Six members per row: id, name, category, subject, body and is_built_in.
        EXPECT_EQ(row.size(), 6u);
    }

    // Here body is missing and in the next call the name is blank. Both are refused with one text.
    EXPECT_EQ(error("save_template", {{"name", "x"}, {"subject", ""}}), "name、subject、body 参数必填");
    EXPECT_EQ(error("save_template", {{"name", "   "}, {"subject", ""}, {"body", ""}}), "name、subject、body 参数必填");
    // Subject and body have to be present but may be empty. A blank category gets a default name,
    // and an id that is no UUID is replaced by a new one without an error.
    Json saved = value("save_template", {{"name", "  Weekly  "}, {"subject", ""}, {"body", ""}, {"category", "  "},
                                         {"id", "not-a-uuid"}});
    EXPECT_EQ(saved["status"], "saved");
    EXPECT_EQ(saved["name"], "Weekly");
    ASSERT_TRUE(Uuid::parse(saved["id"].get<std::string>()));
    Json listed = value("list_templates");
    ASSERT_EQ(listed.size(), 7u);
    // A custom template is listed ahead of the built-in ones.
    EXPECT_EQ(listed[0], Json({{"id", saved["id"]}, {"name", "Weekly"}, {"category", "自定义"}, {"subject", ""},
                               {"body", ""}, {"is_built_in", false}}));

    // Overwriting a built-in template by its id (in lower case) makes it a custom one.
    std::string builtInId = text::lowercased(builtIn[0]["id"].get<std::string>());
    Json overwritten = value("save_template", {{"id", builtInId}, {"name", "Mine"}, {"subject", "S {{x}}"},
                                               {"body", "B"}, {"category", "Ops"}});
    // Saving answers with the id in the form the listing uses, not in the case that was sent.
    EXPECT_EQ(overwritten["id"], builtIn[0]["id"]);
    listed = value("list_templates");
    // Still 7, as the template was replaced and not added beside the built-in one.
    ASSERT_EQ(listed.size(), 7u);
    EXPECT_EQ(listed[0]["id"], builtIn[0]["id"]);
    EXPECT_EQ(listed[0]["is_built_in"], false);
    EXPECT_EQ(listed[0]["subject"], "S {{x}}");

    EXPECT_EQ(error("delete_template", {{"id", "nope"}}), "请提供有效的模板 UUID (id)");
    EXPECT_EQ(error("delete_template", Json::object()), "请提供有效的模板 UUID (id)");
    std::string lower = text::lowercased(saved["id"].get<std::string>());
    // Deleting echoes the id just as it was given, here in lower case, where saving answers the
    // listed form.
    EXPECT_EQ(value("delete_template", {{"id", lower}}), Json({{"status", "deleted"}, {"id", lower}}));
    // Deleting an id that is already gone succeeds as well, so a caller may repeat the request.
    EXPECT_EQ(value("delete_template", {{"id", lower}})["status"], "deleted");
    // These 6 are five untouched built-in templates and the overwritten one.
    EXPECT_EQ(value("list_templates").size(), 6u);

    // Deleting every template brings the built-in ones back at the next listing.
    for (const Json& row : value("list_templates"))
        value("delete_template", {{"id", row["id"]}});
    // The loop above deleted every row of the listing before it, so these 6 can only have been put
    // back.
    EXPECT_EQ(value("list_templates").size(), 6u);
}

TEST_F(MessageToolFixture, SendEmailChecksItsArgumentsInOrderBeforeSending) {
    // The fixture's store has two accounts, so a separate empty one is needed to reach the first
    // check.
    MailStore empty{MailStore::InMemory{}};
    TessaryMCPHandler bare{empty, secrets};
    std::optional<std::string> none = bare.handleLine(
        R"({"id":1,"method":"tools/call","params":{"name":"send_email","arguments":{"to":["a@example.com"]}}})");
    ASSERT_TRUE(none);
    EXPECT_EQ((*json::parse(*none))["result"]["content"][0]["text"], "Error: Tessary 中尚未配置任何邮箱账号");

    // There is no recipient in this call either, but the unknown sender is reported, so the
    // account is settled before the recipients.
    EXPECT_EQ(error("send_email", {{"from_account", " nobody "}}),
              "未找到匹配的发件账号「nobody」，可用账号：user1@example.com, user2@example.com");
    // "to" may be a string or a list. An empty list, text without an address, a list with a
    // non-string in it and a number all count as no valid recipient.
    for (const Json& to : {Json::array(), Json("no address here"), Json::array({"a@example.com", 3}), Json(5)})
        EXPECT_EQ(error("send_email", {{"to", to}}), "请至少提供一位有效收件人 (to)") << to.dump();
    // With a valid recipient the call gets as far as the template name, which must fail before
    // anything is sent.
    EXPECT_EQ(error("send_email", {{"to", "a@example.com"}, {"template_name", "no such"}}),
              "未找到名为「no such」的邮件模板");
}

TEST_F(MessageToolFixture, SendEmailRefusesARecipientHoldingAControlCharacter) {
    // A line break in an address could start a header line of its own in the outgoing mail, as the
    // Bcc example shows. The bytes C2 85 are the UTF-8 form of the control character U+0085. The
    // last two cases have a good "to", so there it is cc or bcc that causes the refusal, although
    // the text names "to".
    const std::vector<Json> cases = {
        {{"to", "ann@example.com\r\nBcc: eve@example.com"}},
        {{"to", Json::array({"bob@example.com", "Ann <ann@example.com>\n, eve@example.com"})}},
        {{"to", "ann@example.com\xC2\x85"}},
        {{"to", "ann@example.com"}, {"cc", "carol@example.com\r\neve@example.com"}},
        {{"to", "ann@example.com"}, {"bcc", Json::array({"dan@example.com\t"})}},
    };
    for (const Json& arguments : cases)
        EXPECT_EQ(error("send_email", arguments), "请至少提供一位有效收件人 (to)") << arguments.dump();
}

TEST_F(MessageToolFixture, ErrorTextsShowTheControlCharactersTheyQuoteAsEscapes) {
    // The answer has already been parsed from JSON, so the backslashes expected here are real
    // characters in the error text, not JSON escapes.
    EXPECT_EQ(error("read_message", {{"message_id", "a\r\nb"}}), "未找到邮件：a\\r\\nb");
    EXPECT_EQ(error("set_email_label", {{"message_id", "x\ty\x1b[2J"}}), "未找到邮件：x\\ty\\u001B[2J");
    EXPECT_EQ(error("list_messages", {{"folder_role", "in\nbox\x7f"}}),
              "无效的 folder_role「in\\nbox\\u007F」，支持：inbox、sent、drafts、archive、trash、junk、all");
    // An unknown tool is answered as a failed tool result with the "Error: " prefix, so error()
    // can check it.
    EXPECT_EQ(error("list\n_accounts"), "Unknown tool: list\\n_accounts");
    // In the raw string \r\n is a JSON escape, so the handler sees a real line break in the method
    // name. An unknown method is answered with a protocol error and no result, which call() would
    // report as a failure, so request() is used.
    std::optional<JsonValue> response = request(R"({"id":3,"method":"ping\r\n"})");
    ASSERT_TRUE(response);
    EXPECT_EQ((*response)["error"]["message"], "Method not found: ping\\r\\n");
}

} // namespace
} // namespace tessary::testing
