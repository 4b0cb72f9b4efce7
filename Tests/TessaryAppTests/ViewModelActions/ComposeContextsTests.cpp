// What compose windows start from: replies, forwards, attachments, templates, contacts, drafts.
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "RecordingDesktopServices.h"
#include "ScopedTimeZone.h"
#include "Storage/InMemorySecretStore.h"
#include "StoredWorkspace.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MailWorkspace.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/Windows.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::RecordingDesktop;

// Each test gets a new in-memory store holding one account, and a view model built over that store
// and a desktop that records what it is asked to open. The desktop and the store are declared
// before the model because its initializer uses both, and so they outlive it on destruction.
class ComposeContexts : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings live outside the fixture object, so values written by an earlier test would
        // carry over without this.
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        me.id = Uuid::random();
        me.emailAddress = "me@example.com";
        me.displayName = "Work";
        store->upsertAccount(me);
        reloaded();
    }
    // The view model has read the store's accounts and folders, as the core's reload does.
    void reloaded() {
        // An ASSERT leaves this helper alone, not its caller: a failed reload during SetUp makes
        // gtest skip the test body, but one inside a test body is recorded and the test goes on.
        ASSERT_TRUE(testing::finish([&] { return model.reloadAll(false); }));
    }
    MailMessage incoming(std::string subject) const {
        MailMessage message;
        message.id = "f::1";
        message.accountId = me.id;
        message.subject = std::move(subject);
        message.from = EmailAddress{"Ann", "a@example.com"};
        // The account's own address comes in capitals, so dropping it from a reply to all has to
        // ignore case.
        message.to = {EmailAddress{std::nullopt, "b@example.com"}, EmailAddress{std::nullopt, "ME@example.com"}};
        message.cc = {EmailAddress{std::nullopt, "c@example.com"}, EmailAddress{std::nullopt, "a@example.com"},
                      EmailAddress{std::nullopt, "b@example.com"}, EmailAddress{std::nullopt, "B@example.com"}};
        message.textBody = "hello";
        return message;
    }

    MailAccount me;
    RecordingDesktop desktop;
    std::shared_ptr<MailStore> store = std::make_shared<MailStore>(MailStore::InMemory{});
    MailViewModel model{MailWorkspace::over(store, std::make_shared<InMemorySecretStore>()), desktop.services()};
};

TEST_F(ComposeContexts, ReplyAndForwardPrefixes) {
    struct Case {
        std::string subject;
        QString reply, forward;
    };
    // An existing reply prefix is kept as written, whatever its case and with or without a space
    // after the colon. "Fw:" does not count as a forward prefix, so "Fw: Plan" is forwarded as
    // "Fwd: Fw: Plan".
    const std::vector<Case> cases = {
        {"RE: Plan", QStringLiteral("RE: Plan"), QStringLiteral("Fwd: RE: Plan")},
        {"Re:Plan", QStringLiteral("Re:Plan"), QStringLiteral("Fwd: Re:Plan")},
        {"FWD: Plan", QStringLiteral("Re: FWD: Plan"), QStringLiteral("FWD: Plan")},
        {"Fw: Plan", QStringLiteral("Re: Fw: Plan"), QStringLiteral("Fwd: Fw: Plan")},
        {"Plan", QStringLiteral("Re: Plan"), QStringLiteral("Fwd: Plan")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.windows().replyContext(incoming(c.subject), false, {}).initialSubject, c.reply) << c.subject;
        EXPECT_EQ(model.windows().forwardContext(incoming(c.subject)).initialSubject, c.forward) << c.subject;
    }
}

TEST_F(ComposeContexts, ReplyAllDropsTheUserAndTheSenderAndKeepsCaseVariants) {
    const ComposeContext context = model.windows().replyContext(incoming("Plan"), true, QStringLiteral("  ok  "));
    EXPECT_EQ(context.initialTo, QStringLiteral("a@example.com"));
    // To gives b and ME, Cc gives c, a, b and B. ME goes as the user, a as the sender and the
    // second b as an exact repeat, which leaves b, c, B in that order: duplicates are compared
    // with their case.
    EXPECT_EQ(context.initialCc, QStringLiteral("b@example.com, c@example.com, B@example.com"));
    EXPECT_EQ(context.initialBody, QStringLiteral("ok"));
    EXPECT_EQ(context.title, QStringLiteral("全部回复"));
    EXPECT_EQ(context.quotedSummaryTitle, QStringLiteral("回复原邮件：Ann · Plan"));
    EXPECT_FALSE(context.inReplyTo);
    // With no Message-ID on the original the references are present but empty, while inReplyTo is
    // absent.
    EXPECT_EQ(context.references, std::optional<std::string>(""));
    EXPECT_TRUE(context.quotedBlockHTML);
    EXPECT_EQ(context.defaultAccountId, me.id);

    MailMessage threaded = incoming("Plan");
    threaded.messageIdHeader = "<m2@x>";
    threaded.references = "<m0@x> <m1@x>";
    // An empty name, not a missing one: the quoted title must fall back to the address.
    threaded.from.name = "";
    const ComposeContext reply = model.windows().replyContext(threaded, false, {});
    EXPECT_EQ(reply.inReplyTo, std::optional<std::string>("<m2@x>"));
    // The original's own Message-ID goes after the references it already had, which keeps the
    // thread oldest first.
    EXPECT_EQ(reply.references, std::optional<std::string>("<m0@x> <m1@x> <m2@x>"));
    EXPECT_TRUE(reply.initialCc.isEmpty());
    EXPECT_EQ(reply.quotedSummaryTitle, QStringLiteral("回复原邮件：a@example.com · Plan"));
}

TEST_F(ComposeContexts, ForwardAsAttachmentNamesTheFileAfterTheSubject) {
    struct Case {
        std::string subject;
        std::string file;
    };
    // Colon and slash each become a hyphen and the space stays; a blank subject takes a fixed
    // name; 60 characters are cut to 50 before the extension is added, giving 54.
    const std::vector<Case> cases = {
        {"Q3: plan/budget", "Q3- plan-budget.eml"},
        {"   ", "Forwarded-Mail.eml"},
        {std::string(60, 'x'), std::string(50, 'x') + ".eml"},
    };
    for (const Case& c : cases) {
        const ComposeContext context = model.windows().forwardAsAttachmentContext(incoming(c.subject));
        ASSERT_EQ(context.initialAttachments.size(), 1u);
        EXPECT_EQ(context.initialAttachments[0].filename, c.file) << c.subject;
        EXPECT_EQ(context.initialAttachments[0].mimeType, "message/rfc822");
        EXPECT_FALSE(context.initialAttachments[0].data.empty());
    }
}

TEST_F(ComposeContexts, TemplatesContactsAndDrafts) {
    MailTemplate plain;
    plain.name = "Weekly";
    plain.subject = "Report from {{sender_name}}";
    plain.body = "Hi";
    plain.defaultSenderName = "";
    const ComposeContext rendered = model.windows().templateContext(plain);
    EXPECT_EQ(rendered.title, QStringLiteral("新建邮件 · Weekly"));
    EXPECT_EQ(rendered.defaultAccountId, me.id);

    MailContact one{.id = Uuid::random(), .name = "Bo", .email = "bo@example.com"};
    MailContact two{.id = Uuid::random(), .name = "", .email = "cy@example.com"};
    // The flag asks for separate sending, but a single contact has nobody to be separated from, so
    // it stays off.
    const ComposeContext single = model.windows().contactsContext({one}, true);
    EXPECT_FALSE(single.initialSendIndividually);
    EXPECT_EQ(single.title, QStringLiteral("新建邮件"));
    const ComposeContext both = model.windows().contactsContext({one, two}, true);
    EXPECT_TRUE(both.initialSendIndividually);
    EXPECT_EQ(both.title, QStringLiteral("分别发送（群发单显）"));
    EXPECT_EQ(both.initialTo, QStringLiteral("\"Bo\" <bo@example.com>, cy@example.com"));

    // The placeholder for a draft without a subject must come back as an empty subject, not as
    // typed text.
    MailMessage draft = incoming("（无主题草稿）");
    // With no text body, the composer's body falls back to the snippet.
    draft.textBody.reset();
    draft.snippet = "typed so far";
    // The second one is inline with a content id and is left out of the composer's list, so one of
    // the two remains.
    draft.attachments = {
        MailAttachment{.id = "1", .messageId = draft.id, .filename = "a.pdf", .mimeType = "application/pdf",
                       .data = Bytes{1, 2}},
        MailAttachment{.id = "2", .messageId = draft.id, .filename = "i.png", .mimeType = "image/png",
                       .contentId = "img", .isInline = true, .data = Bytes{3}},
    };
    const ComposeContext reopened = model.windows().draftContext(draft);
    EXPECT_TRUE(reopened.initialSubject.isEmpty());
    EXPECT_EQ(reopened.initialBody, QStringLiteral("typed so far"));
    ASSERT_EQ(reopened.initialAttachments.size(), 1u);
    EXPECT_EQ(reopened.initialAttachments[0].filename, "a.pdf");
    EXPECT_EQ(reopened.existingDraftId, std::optional<std::string>(draft.id));
}

TEST_F(ComposeContexts, NewMailFollowsTheFolderSelectionAndTheLockOpensNothing) {
    const MailAccount other = testing::makeAccount(2);
    const MailFolder folder = testing::makeFolder(other, "INBOX", FolderRole::inbox);
    store->upsertAccount(other);
    store->upsertFolders({folder});
    reloaded();
    ASSERT_TRUE(testing::finish([&] { return model.navigation().show(SidebarSelection::folder(folder.id)); }));
    // The filter names one account while the selected folder belongs to the other; the folder
    // decides which account the new mail starts from.
    model.navigation().filterByAccount(me.id);
    model.windows().openCompose();
    ASSERT_EQ(desktop.openedComposers.size(), 1u);
    EXPECT_EQ(desktop.openedComposers[0].defaultAccountId, other.id);
    model.lock().lockNow();
    model.windows().openCompose();
    EXPECT_EQ(desktop.openedComposers.size(), 1u);
}

TEST(ExportFileNames, SingleAndBatchNames) {
    // The batch name holds the local date. The instant used below is 22:13:20 in UTC, so two hours
    // further east it would already read 2023-11-15.
    testing::ScopedTimeZone zone("UTC");
    EXPECT_EQ(MessageActions::suggestedExportFileName("Q3: plan/budget"), QStringLiteral("Q3- plan-budget.eml"));
    EXPECT_EQ(MessageActions::suggestedExportFileName("   "), QStringLiteral("Tessary-Export.eml"));
    MailMessage message;
    message.subject = "";
    message.date = Date::fromSecondsSince1970(1'700'000'000); // 2023-11-14 in UTC
    EXPECT_EQ(MessageActions::batchExportFileName(message), QStringLiteral("2023-11-14_Mail.eml"));
}

} // namespace
} // namespace tessary
