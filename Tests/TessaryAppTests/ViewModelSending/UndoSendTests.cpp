// The undo-send window without a server: what the toast shows, and the sends that cannot start.
#include "SendingWorkspace.h"
#include "ViewModels/SendingArea.h"


namespace tessary::testing {
namespace {

using UndoSend = SendingWorkspace;

TEST_F(UndoSend, TheToastNamesTheFirstRecipientAndTheAccount) {
    const MailAccount account = storedAccount(1);
    // The probe stretches the short timing that SetUp put in place, so each message is still
    // pending while its toast is read and then undone.
    MailViewModelProbe::setSendTiming(*model, 10s, 30ms); // nothing reaches the end of its window
    struct Case {
        const char* name;
        std::vector<EmailAddress> to;
        QString summary;
    };
    // A named first recipient gives the name and the second is ignored, a nameless one gives the
    // address, and an empty To list gives the Chinese placeholder even though every message has a
    // Cc address.
    for (const Case& c : {Case{"name", {address("Ann", "ann@x.test"), address("Bo", "bo@x.test")}, QStringLiteral("Ann")},
                          Case{"no name", {address(std::nullopt, "ann@x.test")}, QStringLiteral("ann@x.test")},
                          Case{"only Cc", {}, QStringLiteral("收件人")}}) {
        SCOPED_TRACE(c.name);
        const OutgoingMessage message{.fromAccountId = account.id, .to = c.to, .cc = {address(std::nullopt, "cc@x.test")},
                                      .subject = "Hello"};
        EXPECT_FALSE(finish([&] { return model->sending().scheduleSendWithUndo(message, std::nullopt); }));
        ASSERT_TRUE(model->sending().pendingSend());
        EXPECT_EQ(model->sending().pendingSend()->recipientSummary, c.summary);
        EXPECT_EQ(model->sending().pendingSend()->accountName, QStringLiteral("Account 1"));
        // The toast counts from the undo preference, five seconds with the settings cleared, and
        // not from the 10 s set through the probe.
        EXPECT_EQ(model->sending().pendingSend()->remainingSeconds, 5);
        model->sending().cancelPendingSendAndReopen();
        EXPECT_FALSE(model->sending().pendingSend());
    }
    EXPECT_EQ(desktop.openedComposers.size(), 3u);

    // With nothing pending, undo only clears the toast.
    model->presentation().dismissBanner();
    // The banner is dismissed first, so one found after these two calls could only come from them;
    // the composer count staying at three shows that nothing was reopened either.
    model->sending().cancelPendingSendAndReopen();
    model->sending().sendPendingImmediately();
    EXPECT_FALSE(model->presentation().bannerNotice());
    EXPECT_EQ(desktop.openedComposers.size(), 3u);
}

TEST_F(UndoSend, ASendFromAnUnknownAccountDoesNotStart) {
    storedAccount(1);
    // Only account 1 is stored, so the id of account 4 matches nothing.
    const OutgoingMessage message{.fromAccountId = makeAccount(4).id, .to = {address("Ann", "ann@x.test")}, .subject = "Hi"};
    // The refusal comes back as an exception, which finish turns into its message; no toast and no
    // banner go with it.
    EXPECT_EQ(finish([&] { return model->sending().scheduleSendWithUndo(message, "d::draft-1"); }),
              std::string("未找到发件账户，或本地数据库未打开"));
    EXPECT_FALSE(model->sending().pendingSend());
    EXPECT_FALSE(model->presentation().bannerNotice());
}

} // namespace
} // namespace tessary::testing
