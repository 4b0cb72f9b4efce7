// Rules with their preview, contacts, scheduled sends, saved searches and signatures.
#include "MailStoreTestSupport.h"

namespace tessary::testing {
namespace {

// Ids start at 100 + n and createdAt is 100 + n seconds, so a rule with a higher n is the newer
// one; the newest-first check on fetched rules rests on that. Fields not set here, such as the
// match mode and the account, keep the defaults of MailRule until a test changes them.
MailRule makeRule(int n, const std::string& keyword, MailRuleField field = MailRuleField::subject) {
    MailRule rule;
    rule.id = fixedUuid(100 + n);
    rule.name = "rule " + std::to_string(n);
    rule.matchField = field;
    rule.matchKeyword = keyword;
    rule.action = MailRuleAction::archive;
    rule.createdAt = Date::fromSecondsSince1970(100 + n);
    return rule;
}

// Builds a job that is hard to round-trip: a non-ASCII draft subject, both bodies, and attachment
// bytes 0 and 255 that cannot be stored as plain text. The job's own subject ("Job 1") differs
// from the draft's, which lets raw SQL address a row by its subject column. Each job has the same
// createdAt, so an order seen in fetched jobs cannot come from it.
ScheduledSendJob makeJob(const MailAccount& account, int n, double at) {
    ScheduledSendJob job;
    job.id = fixedUuid(200 + n);
    job.accountId = account.id;
    job.scheduledAt = Date::fromSecondsSince1970(at);
    job.subject = "Job " + std::to_string(n);
    job.recipientSummary = "bob@example.com";
    job.createdAt = Date::fromSecondsSince1970(10);
    job.draft.fromAccountId = account.id;
    // Normalized before saving, so that the job can be compared whole with what the store decodes.
    job.draft.to = {EmailAddress{.name = "Bob", .address = "bob@example.com"}.normalized()};
    job.draft.subject = "周报 " + std::to_string(n);
    job.draft.textBody = "text";
    job.draft.htmlBody = "<p>html</p>";
    job.draft.priority = MailPriority::high;
    job.draft.requestReadReceipt = true;
    // The attachment id comes from the 300 range, apart from the job's 200 range, so the two do
    // not meet for small n.
    job.draft.attachments = {OutgoingAttachment{fixedUuid(300 + n), "a.bin", "application/octet-stream",
                                                Bytes{0, 1, 2, 255}, std::nullopt, false}};
    return job;
}

TEST_F(StoreTest, RulesAndTheirFallbacks) {
    auto first = makeRule(1, "invoice");
    auto second = makeRule(2, "boss", MailRuleField::from);
    // Mode, account and field are set on this rule because the update further down overwrites
    // them; each fallback then shows as a change from a known value.
    second.matchMode = MailRuleMatchMode::all;
    second.accountId = account.id;
    second.targetFolderId = archive.id;
    store->upsertRule(first);
    store->upsertRule(second);
    auto rules = store->fetchRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0], second); // newest first
    EXPECT_EQ(rules[1], first);

    // Written past the store, since the typed API cannot produce unknown enum names or a malformed
    // UUID.
    runSqlite3(path, "UPDATE mail_rules SET action = 'explode', match_field = 'header', match_mode = 'some',"
                     " account_id = 'garbage' WHERE name = 'rule 2';");
    rules = store->fetchRules();
    // The row is still returned, with a fallback for each unreadable column: the action was
    // archive and becomes markRead, the field was from and becomes any, the mode was all and
    // becomes any. The unparsable account id reads as no account.
    EXPECT_EQ(rules[0].action, MailRuleAction::markRead);
    EXPECT_EQ(rules[0].matchField, MailRuleField::any);
    EXPECT_EQ(rules[0].matchMode, MailRuleMatchMode::any);
    EXPECT_FALSE(rules[0].accountId);

    store->deleteRule(first.id);
    // Deleting an id that is already gone must neither throw nor touch the other rule.
    store->deleteRule(first.id);
    EXPECT_EQ(store->fetchRules().size(), 1u);
}

TEST_F(StoreTest, RulePreviewLooksAtTheNewestInboxMessages) {
    std::vector<MailMessage> batch;
    for (std::uint32_t uid = 1; uid <= 30; ++uid) {
        auto message = makeMessage(inbox, uid, "Invoice " + std::to_string(uid));
        // Message 30 has the keyword in its snippet but not in its subject, so counting it proves
        // that the field "any" reaches the snippet. Its distinct subject identifies it in the
        // sample.
        if (uid == 30) {
            message.snippet = "see the attached invoice";
            message.subject = "Payment";
        }
        batch.push_back(message);
    }
    auto archived = makeMessage(archive, 99, "Invoice archived");
    // Dated at second 1, with the keyword in textBody and not in the subject.
    auto bodyOnly = makeMessage(inbox, 98, "Hello", std::nullopt, 1);
    bodyOnly.textBody = "invoice in the body only";
    batch.push_back(archived);
    batch.push_back(bodyOnly);
    store->upsertMessages(batch);

    auto rule = makeRule(1, "invoice", MailRuleField::any);
    // A disabled rule can still be previewed; isEnabled does not affect the matches.
    rule.isEnabled = false;
    auto preview = store->previewRule(rule, 5);
    // 29 subjects plus the one snippet make 30. The archived message is outside the inbox and the
    // body-only one is not counted. The count covers more than the sample, which stops at the
    // limit of 5.
    EXPECT_EQ(preview.matchCount, 30);
    ASSERT_EQ(preview.sampleMessages.size(), 5u);
    EXPECT_EQ(preview.sampleMessages[0].subject, "Payment"); // the newest
    // Thirty matches in one account give one id: the list holds distinct accounts.
    EXPECT_EQ(preview.matchedAccountIds, std::vector<Uuid>{account.id});
    EXPECT_EQ(preview.keywords, std::vector<std::string>{"invoice"});

    // The phrase is in the textBody of message 98, yet the count stays 0, so a preview's number
    // must not be read as a count of full-body matches.
    auto bodyRule = makeRule(2, "body only", MailRuleField::body);
    EXPECT_EQ(store->previewRule(bodyRule, 5).matchCount, 0);

    // A keyword made of blanks and separators alone, the full-width comma included, leaves an
    // empty keyword list. That list must match nothing; treating "no condition" as "all conditions
    // met" would select the whole inbox.
    auto separators = makeRule(3, " ,; ，");
    auto empty = store->previewRule(separators, 5);
    EXPECT_EQ(empty.matchCount, 0);
    EXPECT_TRUE(empty.keywords.empty());
    EXPECT_TRUE(empty.sampleMessages.empty());
}

TEST_F(StoreTest, OneContactPerAddress) {
    auto vip = MailContact{.id = fixedUuid(11),
                           .name = "Zed",
                           .email = "zed@example.com",
                           .groupName = "Work",
                           .isVIP = true,
                           .createdAt = Date::fromSecondsSince1970(1)}
                   .normalized();
    auto first = MailContact{.id = fixedUuid(12),
                             .name = "Anna",
                             .email = "Anna@Example.com",
                             .groupName = "Friends",
                             .note = "n",
                             .createdAt = Date::fromSecondsSince1970(2)}
                     .normalized();
    auto other = MailContact{.id = fixedUuid(13),
                             .name = "bert",
                             .email = "bert@example.com",
                             .groupName = "Friends",
                             .createdAt = Date::fromSecondsSince1970(3)}
                     .normalized();
    // No group is given, so this contact ends up in the default one checked below.
    auto latin = MailContact{.id = fixedUuid(14),
                             .name = "Carl",
                             .email = "carl@example.com",
                             .createdAt = Date::fromSecondsSince1970(4)}
                     .normalized();
    for (const auto& contact : {vip, first, other, latin})
        store->upsertContact(contact);

    // A new contact whose address differs only in case updates the stored one.
    auto again = MailContact{.id = fixedUuid(15),
                             .name = "Anna B.",
                             .email = "ANNA@example.COM",
                             .groupName = "Family",
                             .note = "new note",
                             .isVIP = true,
                             .createdAt = Date::fromSecondsSince1970(99)}
                     .normalized();
    store->upsertContact(again);

    auto contacts = store->fetchContacts();
    ASSERT_EQ(contacts.size(), 4u);
    std::vector<std::string> names;
    for (const auto& contact : contacts)
        names.push_back(contact.name);
    // VIPs first, then groups in byte order ("Friends" < "常用联系人"), then names.
    EXPECT_EQ(names, (std::vector<std::string>{"Anna B.", "Zed", "bert", "Carl"}));
    // The stored row wins for identity: the id stays 12 and createdAt stays 2, not the 15 and 99
    // of the later contact. Name, group, note and VIP flag are what the upsert is meant to
    // replace; the new VIP flag is what moves Anna ahead of Zed, as "Family" sorts before "Work".
    EXPECT_EQ(contacts[0].id, first.id);
    EXPECT_EQ(contacts[0].email, "anna@example.com");
    EXPECT_EQ(contacts[0].createdAt, first.createdAt);
    EXPECT_EQ(contacts[0].groupName, "Family");
    EXPECT_EQ(contacts[3].groupName, "常用联系人");

    // The same id under another address is not an upsert.
    auto clash = MailContact{.id = fixedUuid(11),
                             .name = "Zed",
                             .email = "zed2@example.com",
                             .groupName = "Work",
                             .isVIP = true,
                             .createdAt = Date::fromSecondsSince1970(1)}
                     .normalized();
    // Conflicts are resolved on the address alone. Here the address is new but id 11 is taken, so
    // the insert fails instead of changing Zed's address.
    EXPECT_THROW(store->upsertContact(clash), MailStoreError);
    store->deleteContact(vip.id);
    // Four contacts less Zed: the refused upsert added no row.
    EXPECT_EQ(store->fetchContacts().size(), 3u);
}

TEST_F(StoreTest, ScheduledSendsRoundTripAndSkipUndecodableRows) {
    auto later = makeJob(account, 1, 5000);
    // An optional field is filled in so that the whole-job comparison below covers it too.
    later.existingDraftId = inbox.id + "::draft-1234ABCD";
    auto sooner = makeJob(account, 2, 4000);
    store->upsertScheduledSend(later);
    store->upsertScheduledSend(sooner);

    auto jobs = store->fetchScheduledSends();
    ASSERT_EQ(jobs.size(), 2u);
    // Saved second but due at 4000, before 5000: jobs come back by send time, earliest first.
    EXPECT_EQ(jobs[0].id, sooner.id);
    EXPECT_EQ(jobs[1], later);
    EXPECT_EQ(jobs[1].draft.attachments[0].data, (Bytes{0, 1, 2, 255}));

    // Rescheduled under the same id, with another account: the time moves, the account stays.
    auto moved = later;
    // 3000 lies before the other job's 4000, so the rescheduled job must now lead the list.
    moved.scheduledAt = Date::fromSecondsSince1970(3000);
    moved.accountId = fixedUuid(77);
    moved.createdAt = Date::fromSecondsSince1970(20);
    store->upsertScheduledSend(moved);
    jobs = store->fetchScheduledSends();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].id, later.id);
    EXPECT_EQ(jobs[0].accountId, account.id);
    // createdAt keeps the 10 of the first save, not the 20 passed in.
    EXPECT_EQ(jobs[0].createdAt.secondsSince1970, 10);

    // Payloads that do not decode as a message are skipped and left in the table.
    runSqlite3(
        path,
        "UPDATE scheduled_sends SET payload_json = '{\"subject\":\"no recipients\"}' WHERE subject = 'Job 2';"
        "INSERT INTO scheduled_sends VALUES ('" +
            fixedUuid(240).string() + "', '" + account.id.string() +
            "', 1, 's', 'r', 'not json', NULL, 1);"
            "INSERT INTO scheduled_sends VALUES ('bad id', '" +
            account.id.string() +
            "', 1, 's', 'r', (SELECT payload_json FROM scheduled_sends WHERE subject = 'Job 1'), NULL, 1);");
    // Three rows drop out for different reasons: Job 2 has JSON without recipients, one row is not
    // JSON, and one has a good payload under an id that is no UUID. One bad row must not make the
    // whole fetch fail.
    jobs = store->fetchScheduledSends();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id, later.id);
    // Two saved jobs plus two inserted rows: skipping on read deletes nothing.
    EXPECT_EQ(querySqlite3(path, "SELECT count(*) FROM scheduled_sends;"), "4");

    store->deleteScheduledSend(later.id);
    // The three undecodable rows are still stored, but the fetch reports no jobs.
    EXPECT_TRUE(store->fetchScheduledSends().empty());
}

TEST_F(StoreTest, SavedSearchesKeepTheirPlace) {
    auto older = SavedSearchView{.id = fixedUuid(21),
                                 .name = "Unread",
                                 .query = "  is:unread  ",
                                 .icon = "envelope",
                                 .createdAt = Date::fromSecondsSince1970(1)}
                     .normalized();
    auto newer = SavedSearchView{.id = fixedUuid(22),
                                 .name = "Boss",
                                 .query = "from:boss",
                                 .icon = "person",
                                 .createdAt = Date::fromSecondsSince1970(2)}
                     .normalized();
    store->upsertSavedSearch(older);
    store->upsertSavedSearch(newer);
    auto renamed = older;
    renamed.name = "Still unread";
    // If this date were taken over, 50 would beat the 2 of "Boss" and the renamed search would
    // jump to the front; the stored 1 keeps it second.
    renamed.createdAt = Date::fromSecondsSince1970(50);
    store->upsertSavedSearch(renamed);
    // Puts padding into the column directly, past normalized(), to show that reading trims as
    // well.
    runSqlite3(path, "UPDATE saved_searches SET query = '  padded  ' WHERE name = 'Boss';");

    auto searches = store->fetchSavedSearches();
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0].name, "Boss");
    EXPECT_EQ(searches[0].query, "padded");
    EXPECT_EQ(searches[1].name, "Still unread");
    EXPECT_EQ(searches[1].createdAt.secondsSince1970, 1);

    store->deleteSavedSearch(newer.id);
    // Saved searches belong to no account, so the remaining one survives the account's deletion.
    store->deleteAccount(account.id);
    EXPECT_EQ(store->fetchSavedSearches().size(), 1u);
}

TEST_F(StoreTest, OneDefaultSignaturePerAccount) {
    auto other = makeAccount(2);
    store->upsertAccount(other);
    auto a = MailSignature{.id = fixedUuid(31),
                           .accountId = account.id,
                           .name = "Work",
                           .content = "-- A",
                           .isDefault = true,
                           .updatedAt = Date::fromSecondsSince1970(1)}
                 .normalized();
    auto b = MailSignature{.id = fixedUuid(32),
                           .accountId = account.id,
                           .name = "Home",
                           .content = "-- B",
                           .isDefault = true,
                           .updatedAt = Date::fromSecondsSince1970(2)}
                 .normalized();
    // The blank name is replaced by the default name checked below.
    auto c = MailSignature{.id = fixedUuid(33),
                           .accountId = other.id,
                           .name = "  ",
                           .content = "-- C",
                           .isDefault = true,
                           .updatedAt = Date::fromSecondsSince1970(3)}
                 .normalized();
    store->upsertSignature(a);
    store->upsertSignature(c);
    // Saved last on purpose: saving b as default must clear the flag of a, while c, the default of
    // another account, keeps its own.
    store->upsertSignature(b);

    auto mine = store->fetchSignatures(account.id);
    ASSERT_EQ(mine.size(), 2u);
    // The default comes first in the list.
    EXPECT_EQ(mine[0].id, b.id);
    EXPECT_TRUE(mine[0].isDefault);
    EXPECT_FALSE(mine[1].isDefault);

    auto all = store->fetchSignatures();
    ASSERT_EQ(all.size(), 3u);
    // One default for each of the two accounts, both ahead of the non-default a.
    EXPECT_TRUE(all[0].isDefault && all[1].isDefault);
    EXPECT_FALSE(all[2].isDefault);
    EXPECT_EQ(store->fetchSignatures(other.id)[0].name, "默认签名");

    // Saving the default as non-default leaves the account without one; the account stays.
    auto demoted = b;
    demoted.isDefault = false;
    // The changed account is ignored on an update, so b stays among the signatures of the first
    // account, which still has two.
    demoted.accountId = other.id;
    store->upsertSignature(demoted);
    // The older signature a is not promoted in place of b, so callers must cope with an account
    // that has signatures but no default.
    for (const auto& signature : store->fetchSignatures(account.id))
        EXPECT_FALSE(signature.isDefault);
    EXPECT_EQ(store->fetchSignatures(account.id).size(), 2u);

    store->deleteAccount(account.id);
    // Both signatures went with their account; c is left.
    EXPECT_EQ(store->fetchSignatures().size(), 1u);
}

} // namespace
} // namespace tessary::testing
