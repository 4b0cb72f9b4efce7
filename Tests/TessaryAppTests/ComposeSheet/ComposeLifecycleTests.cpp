// The set-up from the context, the change snapshot the close guard judges by, the guard and the
// header's close (also Esc) while a send is in flight.
#include "ComposeSheetFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

namespace tessary::testing {
namespace {

using ComposeLifecycle = ComposeSheetTest;

TEST_F(ComposeLifecycle, TheContextsRecipientsBecomeFinishedTokensAndCcShowsItsRows) {
    sender("u301");
    struct Case {
        const char* name;
        QString initialTo;
        QString initialCc;
        QString toText;
        bool showCcBcc;
    };
    for (const Case& c : {
             Case{"one address", QStringLiteral("ann@x.test"), {}, QStringLiteral("ann@x.test, "), false},
             Case{"already ends with a comma", QStringLiteral("ann@x.test,"), {}, QStringLiteral("ann@x.test, "), false},
             Case{"surrounded by spaces", QStringLiteral("  ann@x.test \n"), QStringLiteral(" bo@x.test"), QStringLiteral("ann@x.test, "), true},
             Case{"white space only", QStringLiteral("  \n "), QStringLiteral("  "), QString(), false},
         }) {
        SCOPED_TRACE(c.name);
        ComposeContext made = context(c.initialTo);
        made.initialCc = c.initialCc;
        ComposeSheet& composed = open(made);
        EXPECT_EQ(composed.state().toText(), c.toText);
        EXPECT_EQ(composed.state().showCcBcc(), c.showCcBcc);
        // The two rows share one switch. The case with a Cc address alone therefore shows the Bcc
        // row as well.
        EXPECT_EQ(recipientRow(RecipientField::cc)->isVisible(), c.showCcBcc);
        EXPECT_EQ(recipientRow(RecipientField::bcc)->isVisible(), c.showCcBcc);
    }
}

// Each case edits a fresh window and then asks three places for the same answer: the comparison
// with the opening content, the close guard, and the alert on screen.
TEST_F(ComposeLifecycle, OnlyContentEditsCountAsUnsavedChanges) {
    const MailAccount account = sender("u302");
    // The signature is stored under the account's id and has to be there before the window opens,
    // since opening is what puts it into the body.
    QSettings().setValue(QStringLiteral("tessary.signature.") + QString::fromStdString(account.id.string()),
                         QStringLiteral("Best, Sender"));
    struct Case {
        const char* name;
        std::function<void(ComposeSheet&)> edit;
        bool unsaved;
    };
    for (const Case& c : {
             Case{"untouched", [](ComposeSheet&) {}, false},
             Case{"typed and deleted again",
                  [this](ComposeSheet&) {
                      typeSubject(QStringLiteral("x"));
                      // Typing a letter and deleting it brings the subject back to "Plan". The
                      // result is false because contents are compared, not because edits are
                      // counted.
                      QTest::keyClick(subjectField(), Qt::Key_Backspace);
                  },
                  false},
             Case{"send options, alias, schedule and editor mode",
                  [](ComposeSheet& s) {
                      s.state().setMailPriority(MailPriority::high);
                      s.state().setRequestReadReceipt(true);
                      s.state().setSendIndividually(true);
                      s.state().setSelectedFromAlias(QStringLiteral("alias@x.test"));
                      s.state().setScheduledDate(Date::fromSecondsSince1970(2'000'000'000));
                      s.state().setUseRichTextEditor(!s.state().useRichTextEditor());
                  },
                  false},
             Case{"exactly the signature block deleted",
                  [](ComposeSheet& s) {
                      QString body = s.state().bodyText();
                      // The removal works on a local copy, so the state changes through
                      // setBodyText alone. What is left is the text without its signature, which
                      // counts as unchanged.
                      s.state().setBodyText(body.remove(s.state().appliedSignatureBlock()));
                  },
                  false},
             Case{"a typed subject", [this](ComposeSheet&) { typeSubject(QStringLiteral("Hi")); }, true},
             Case{"a typed Bcc", [](ComposeSheet& s) { s.state().setBccText(QStringLiteral("z@x.test, ")); }, true},
             Case{"an attachment", [](ComposeSheet& s) { s.state().setAttachments({outgoingAttachment("a.txt", "text/plain", "a")}); }, true},
         }) {
        SCOPED_TRACE(c.name);
        ComposeSheet& composed = open(context(QStringLiteral("ann@x.test"), QStringLiteral("Plan"), QStringLiteral("Body")));
        // An empty line and a "--" line separate the text from the signature. The check also shows
        // that the block was there before the case that deletes it.
        EXPECT_EQ(composed.state().bodyText(), QStringLiteral("Body\n\n--\nBest, Sender"));
        c.edit(composed);
        EXPECT_EQ(composed.state().hasUnsavedChanges(), c.unsaved);
        ASSERT_TRUE(closeGuard);
        // True lets the window close. With unsaved changes the guard answers false straight away
        // and raises the alert, whose answer then decides.
        EXPECT_EQ(closeGuard(), !c.unsaved);
        EXPECT_EQ(composed.state().showingCloseGuard(), c.unsaved);
        EXPECT_EQ(alertTitle(), c.unsaved ? QStringLiteral("是否将当前内容保存为草稿？") : QString());
        // Choosing to go on editing dismisses the alert, so the next case does not start with one
        // still showing.
        if (c.unsaved) press(QStringLiteral("继续编辑"));
        EXPECT_FALSE(alert());
    }
}

TEST_F(ComposeLifecycle, ADraftOrABodyWithASignatureLineGetsNoSecondSignature) {
    const MailAccount account = sender("u303");
    QSettings().setValue(QStringLiteral("tessary.signature.") + QString::fromStdString(account.id.string()),
                         QStringLiteral("Sig"));
    ComposeContext draft = context({}, {}, QStringLiteral("Saved text"));
    // The id marks the content as a saved draft, whose text is taken as it stands although the
    // account has a signature.
    draft.existingDraftId = "drafts::1";
    EXPECT_EQ(open(draft).state().bodyText(), QStringLiteral("Saved text"));
    // Looks again after events have been handled, since a signature might also be added some time
    // after opening.
    spinFor(50ms);
    EXPECT_EQ(sheet->state().bodyText(), QStringLiteral("Saved text"));
    // A "--" line in the body is taken as the start of a signature already there. The same word
    // without that line gets the account's block, as the next check shows.
    EXPECT_EQ(open(context({}, {}, QStringLiteral("Text\n--\nOld"))).state().bodyText(), QStringLiteral("Text\n--\nOld"));
    EXPECT_EQ(open(context({}, {}, QStringLiteral("Text"))).state().bodyText(), QStringLiteral("Text\n\n--\nSig"));
}

TEST_F(ComposeLifecycle, EscAndTheCloseButtonAskWithUnsavedChangesAndCloseWithout) {
    sender("u304");
    for (const bool viaEscape : {true, false}) {
        SCOPED_TRACE(viaEscape ? "Esc" : "close button");
        // Both ways of closing go through the same steps below, so Esc and the button cannot come
        // to differ unnoticed.
        auto closeRequest = [&] {
            if (viaEscape) {
                QTest::keyClick(subjectField(), Qt::Key_Escape);
            } else {
                child<QToolButton>("composeClose")->click();
            }
        };
        closes = 0;
        open(context(QStringLiteral("ann@x.test")));
        closeRequest();
        // Read directly after the request: with nothing changed the window closes within the
        // event, without an alert in between.
        EXPECT_EQ(closes, 1);

        closes = 0;
        open(context(QStringLiteral("ann@x.test")));
        typeSubject(QStringLiteral("Changed"));
        closeRequest();
        EXPECT_EQ(closes, 0);
        ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
        EXPECT_EQ(alertTitle(), QStringLiteral("是否将当前内容保存为草稿？"));
        // Discarding closes the window within the click and leads to no second question.
        press(QStringLiteral("放弃修改"));
        EXPECT_EQ(closes, 1);
    }
}

TEST_F(ComposeLifecycle, ACloseDuringASendKeepsTheWindowUntilTheSendIsOver) {
    const MailAccount account = sender("u305");
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the server refuses" : "the server accepts");
        closes = 0;
        // The recipient decides the outcome: the test server turns the reject-me address down and
        // takes the other.
        ComposeSheet& composed = open(context(refused ? QStringLiteral("reject-me@rcpt.test") : QStringLiteral("friend@rcpt.test"),
                                              QStringLiteral("In flight"), QStringLiteral("Words")));
        // With this edit the guard would normally ask about a draft. That no question appears
        // below is therefore due to the send and not to unchanged content.
        typeSubject(QStringLiteral("!"));
        // Subject and body are filled in and hold no placeholder or mention of a file, so no alert
        // steps in and the send is under way when the call returns.
        composed.runPreSendChecks();
        ASSERT_TRUE(composed.state().isSending());
        child<QToolButton>("composeClose")->click();
        QTest::keyClick(subjectField(), Qt::Key_Escape);
        // During a send the guard refuses without raising its alert, so there is no discard button
        // with which to leave while the outcome is open.
        EXPECT_FALSE(closeGuard());
        EXPECT_EQ(closes, 0);
        EXPECT_FALSE(composed.state().showingCloseGuard());
        EXPECT_FALSE(child<QPushButton>("composeSend")->isEnabled());
        EXPECT_FALSE(child<QPushButton>("composeSaveDraft")->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return !composed.state().isSending(); }, 20s));
        // After a refusal the window stays, shows the reason and lets the user send again. After a
        // success it closes by itself, although the earlier close requests had been turned down.
        if (refused) {
            EXPECT_EQ(closes, 0);
            ASSERT_TRUE(composed.state().errorMessage());
            EXPECT_FALSE(composed.state().errorMessage()->isEmpty());
            EXPECT_TRUE(child<QWidget>("composeErrorLine")->isVisible());
            EXPECT_TRUE(child<QPushButton>("composeSend")->isEnabled());
        } else {
            EXPECT_EQ(closes, 1);
            EXPECT_TRUE(smtp.received(account.emailAddress, 1));
        }
    }
}

} // namespace
} // namespace tessary::testing

namespace tessary::testing {
namespace {

TEST_F(ComposeLifecycle, ChangingTheAccountSwapsTheLastSenderNameAndTheSignatureAndDropsTheAlias) {
    const MailAccount ann = sender("u306", "Ann");
    const MailAccount bob = sender("u307", "Bob");
    QSettings().setValue(QStringLiteral("tessary.signature.") + QString::fromStdString(ann.id.string()), QStringLiteral("Ann's sig"));
    QSettings().setValue(QStringLiteral("tessary.signature.") + QString::fromStdString(bob.id.string()), QStringLiteral("Bob's sig"));
    // The name stands in the body twice so that the swap has a choice to make. Only the last one,
    // in the closing words, may change.
    ComposeContext made = context(QStringLiteral("friend@rcpt.test"), QStringLiteral("S"), QStringLiteral("Ann wrote this. Regards, Ann"));
    // There are two accounts, so the starting one is named here and does not depend on which the
    // window would pick.
    made.defaultAccountId = ann.id;
    ComposeSheet& composed = open(made);
    EXPECT_EQ(composed.state().bodyText(), QStringLiteral("Ann wrote this. Regards, Ann\n\n--\nAnn's sig"));
    composed.state().setSelectedFromAlias(QStringLiteral("alias@x.test"));

    composed.state().setSelectedAccountId(bob.id);
    // Two replacements happen at once: the last "Ann" becomes "Bob" and the signature block is
    // exchanged whole. The first "Ann" is part of the message and stays.
    EXPECT_EQ(composed.state().bodyText(), QStringLiteral("Ann wrote this. Regards, Bob\n\n--\nBob's sig"));
    // An alias belongs to the account it was chosen for, so the change of account clears it.
    EXPECT_EQ(composed.state().selectedFromAlias(), QString());
    EXPECT_EQ(composed.state().lastAppliedTemplateSenderName(), QStringLiteral("Bob"));
    EXPECT_TRUE(composed.state().hasUnsavedChanges()) << "the name in the body changed";

    // Without the name in the body the signature is all that changes, and that does not count as
    // an edit. This separates the two causes that act together in the first window.
    ComposeContext plain = context(QStringLiteral("friend@rcpt.test"), QStringLiteral("S"), QStringLiteral("No names here"));
    plain.defaultAccountId = ann.id;
    ComposeSheet& second = open(plain);
    second.state().setSelectedAccountId(bob.id);
    EXPECT_EQ(second.state().bodyText(), QStringLiteral("No names here\n\n--\nBob's sig"));
    EXPECT_FALSE(second.state().hasUnsavedChanges()) << "a signature swap alone";
}

} // namespace
} // namespace tessary::testing
