// URLs handed to the application: mailto: links, .eml files and anything else.
#include "LockIntents.h"
#include "SendingWorkspace.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/Windows.h"

#include <QDir>
#include <QFile>

namespace tessary::testing {
namespace {

using HandedIn = SendingWorkspace;

// Hands URLs to handleIncomingURL() and checks where each ends: a compose window for mailto:, a
// preview for an .eml file, or only the application coming forward. Activation happens for all of
// them, while the lock, the scheme and the file's extension decide about the rest. The results are
// read directly after the call, with no waiting. The recorded composers and activations add up
// within a test, so later checks count on from earlier ones.
TEST_F(HandedIn, AMailtoLinkOpensANewMessageTitledInTheLanguageInEffectWithItsFields) {
    const MailAccount first = storedAccount(1);
    storedAccount(2);
    L10n::shared().setPreference(AppLanguage::en);
    model->windows().handleIncomingURL(QUrl(QStringLiteral("mailto:ann@x.test,bo@x.test?subject=Hello%20there&cc=cy@x.test&body=Hi")));
    EXPECT_EQ(desktop.activations, 1);
    ASSERT_EQ(desktop.openedComposers.size(), 1u);
    const ComposeContext& context = desktop.openedComposers[0];
    EXPECT_EQ(context.title, QStringLiteral("New Message"));
    EXPECT_EQ(context.initialTo, QStringLiteral("ann@x.test, bo@x.test"));
    EXPECT_EQ(context.initialCc, QStringLiteral("cy@x.test"));
    EXPECT_EQ(context.initialSubject, QStringLiteral("Hello there"));
    EXPECT_EQ(context.initialBody, QStringLiteral("Hi"));
    EXPECT_EQ(context.defaultAccountId, first.id); // no filter: the first account
    EXPECT_TRUE(context.initialAttachments.empty());
    EXPECT_FALSE(context.existingDraftId);
    EXPECT_FALSE(context.initialSendIndividually);

    const MailAccount filtered = makeAccount(2);
    model->navigation().filterByAccount(filtered.id);
    // The scheme is accepted in capitals too. With the list filtered to account 2, the message
    // starts from that account instead of the first.
    model->windows().handleIncomingURL(QUrl(QStringLiteral("MAILTO:cy@x.test")));
    ASSERT_EQ(desktop.openedComposers.size(), 2u);
    EXPECT_EQ(desktop.openedComposers[1].defaultAccountId, filtered.id);
}

TEST_F(HandedIn, WhileLockedOrForOtherLinksOnlyTheApplicationComesForward) {
    // A link that arrives under the lock is dropped and not kept for later: the composer list is
    // still empty after the unlock.
    model->lock().lockNow();
    model->windows().handleIncomingURL(QUrl(QStringLiteral("mailto:ann@x.test")));
    unlocked(*model);
    model->windows().handleIncomingURL(QUrl(QStringLiteral("https://example.com/page")));
    model->windows().handleIncomingURL(QUrl::fromLocalFile(QString::fromStdString((directory / "notes.txt").string())));
    EXPECT_EQ(desktop.activations, 3);
    EXPECT_TRUE(desktop.openedComposers.empty());
    EXPECT_FALSE(model->presentation().previewingEMLMessage());
    EXPECT_FALSE(model->presentation().bannerNotice());
}

TEST_F(HandedIn, AnEmlFileInAnyLetterCaseIsPreviewed) {
    const QString path = QString::fromStdString((directory / "Saved.EML").string());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Header lines, an empty line and the body, each ended by CR LF as the mail format asks.
    file.write("From: Ann <ann@x.test>\r\nTo: bo@x.test\r\nSubject: Kept mail\r\n\r\nHello.\r\n");
    // Closing writes out the buffered bytes; the preview would otherwise read an incomplete file.
    file.close();
    model->windows().handleIncomingURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(desktop.activations, 1);
    ASSERT_TRUE(model->presentation().previewingEMLMessage());
    EXPECT_EQ(model->presentation().previewingEMLMessage()->subject, "Kept mail");
    EXPECT_TRUE(desktop.openedComposers.empty());
}

} // namespace
} // namespace tessary::testing
