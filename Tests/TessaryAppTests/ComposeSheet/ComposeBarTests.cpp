// The bottom bar's texts and enabling, the header's badge and the sender row.
#include "ComposeSheetFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace tessary::testing {
namespace {

using ComposeBar = ComposeSheetTest;

OutgoingAttachment sized(const char* name, std::size_t bytes) {
    OutgoingAttachment attachment = outgoingAttachment(name, "application/octet-stream", "");
    attachment.data.assign(bytes, 0x2a);
    return attachment;
}

TEST_F(ComposeBar, TheNoteShowsTheBodyLengthInGraphemesUntilTheAttachmentsPassTwentyMebibytes) {
    sender("u331");
    struct Case {
        const char* name;
        AppLanguage language;
        QString body;
        std::size_t bytes;
        QString note;
    };
    for (const Case& c : {
             Case{"empty body", AppLanguage::zhHans, QString(), 0, QStringLiteral("0 字")},
             Case{"a flag and a toned thumb", AppLanguage::en, QStringLiteral("a🇯🇵👍🏽"), 0, QStringLiteral("3 chars")},
             Case{"an inline image's placeholder", AppLanguage::ja, QStringLiteral("x\uFFFC\n"), 0, QStringLiteral("2 文字")},
             Case{"exactly at the limit", AppLanguage::zhHans, QStringLiteral("ab"), 20'971'520, QStringLiteral("2 字")},
             Case{"above twenty million", AppLanguage::zhHans, QStringLiteral("ab"), 20'000'001, QStringLiteral("2 字")},
             Case{"one byte past the limit", AppLanguage::zhHans, QStringLiteral("ab"), 20'971'521,
                  QStringLiteral("超过 20MB，部分邮局可能拒收")},
         }) {
        SCOPED_TRACE(c.name);
        L10n::shared().setPreference(c.language);
        ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test")));
        composed.state().setUseRichTextEditor(false);
        composed.state().setBodyText(c.body);
        if (c.bytes) composed.state().setAttachments({sized("big.bin", c.bytes)});
        EXPECT_EQ(child<QLabel>("composeLengthNote")->text(), c.note);
    }
}

TEST_F(ComposeBar, TheAttachmentsButtonCountsAndSizesInTheInterfaceLanguage) {
    sender("u332");
    struct Case {
        AppLanguage language;
        QString prefix;
    };
    for (const Case& c : {Case{AppLanguage::zhHans, QStringLiteral("附件 2（")}, Case{AppLanguage::en, QStringLiteral("Attachments 2 (")},
                          Case{AppLanguage::ja, QStringLiteral("添付 2（")}}) {
        L10n::shared().setPreference(c.language);
        ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test")));
        EXPECT_EQ(child<QPushButton>("composeAttach")->text(), L10n::shared().t(QStringLiteral("添加附件")));
        composed.state().setAttachments({sized("a.bin", 1000), sized("b.bin", 2000)});
        EXPECT_TRUE(child<QPushButton>("composeAttach")->text().startsWith(c.prefix)) << child<QPushButton>("composeAttach")->text().toStdString();
        EXPECT_TRUE(child<QWidget>("composeAttachmentStrip")->isVisible());
        composed.state().setAttachments({});
        EXPECT_FALSE(child<QWidget>("composeAttachmentStrip")->isVisible());
    }
}

TEST_F(ComposeBar, SendAndScheduleNeedAToTextAndAnAccountAndSaveNeedsAChange) {
    ComposeSheet& lonely = open(context(QStringLiteral("friend@rcpt.test")));
    EXPECT_FALSE(child<QPushButton>("composeSend")->isEnabled()) << "no account";
    EXPECT_FALSE(child<QWidget>("composeProviderBadge"));
    (void)lonely;

    sender("u333");
    ComposeSheet& composed = open(context(QStringLiteral("  ")));
    EXPECT_FALSE(child<QPushButton>("composeSend")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("composeSchedule")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("composeSaveDraft")->isEnabled());
    EXPECT_TRUE(child<QWidget>("composeProviderBadge"));
    type("composeTo", QStringLiteral("not an address"));
    EXPECT_TRUE(child<QPushButton>("composeSend")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("composeSchedule")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("composeSaveDraft")->isEnabled());
    composed.state().setIsSending(true);
    for (const char* name : {"composeAttach", "composePasteScreenshot", "composeSendOptions", "composeSaveDraft",
                             "composeSchedule", "composeSend"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    EXPECT_EQ(child<QPushButton>("composeSend")->text(), QStringLiteral("发送中…"));
}

TEST_F(ComposeBar, TheOptionsLabelShowsOneBadgeByPrecedence) {
    sender("u334");
    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test")));
    auto label = [&] { return child<QToolButton>("composeSendOptions")->text(); };
    const QString resting = label();
    composed.state().setMailPriority(MailPriority::low);
    EXPECT_NE(label(), resting);
    EXPECT_FALSE(label().contains(QLatin1Char(' ')));
    composed.state().setRequestReadReceipt(true);
    EXPECT_TRUE(label().endsWith(QStringLiteral("已读回执")));
    composed.state().setMailPriority(MailPriority::high);
    EXPECT_TRUE(label().endsWith(QStringLiteral("重要")));
    composed.state().setSendIndividually(true);
    EXPECT_TRUE(label().endsWith(QStringLiteral("分别发送")));
}

TEST_F(ComposeBar, TheSenderRowFollowsTheAccountItsAliasesAndReplyTo) {
    MailAccount plain = smtpRigAccount("u335", smtp, "Same");
    MailAccount withExtras = smtpRigAccount("u336", smtp, "Same");
    withExtras.senderAliases = {"alias@x.test"};
    withExtras.replyToAddress = "replies@x.test";
    withExtras.smtpPort = plain.smtpPort;
    for (const MailAccount& account : {plain, withExtras}) {
        secrets->savePassword(DovecotRig::password("u335"), account.id);
        store->upsertAccount(account);
    }
    reload();
    L10n::shared().setPreference(AppLanguage::en);
    ComposeContext made = context(QStringLiteral("friend@rcpt.test"));
    made.defaultAccountId = withExtras.id;
    ComposeSheet& composed = open(made);
    auto* accounts = child<QComboBox>("composeAccountPicker");
    ASSERT_EQ(accounts->count(), 2);
    EXPECT_TRUE(accounts->itemText(0).endsWith(QStringLiteral("  <") + QString::fromStdString(plain.emailAddress) + QStringLiteral(">")));
    EXPECT_EQ(accounts->currentText(), model->disambiguatedLabel(withExtras) + QStringLiteral("  <") +
                                           QString::fromStdString(withExtras.emailAddress) + QStringLiteral(">"));
    auto* aliases = child<QComboBox>("composeAliasPicker");
    ASSERT_TRUE(aliases->isVisible());
    EXPECT_EQ(aliases->itemText(1), QStringLiteral("Alias: alias@x.test"));
    EXPECT_EQ(child<QLabel>("composeReplyToNote")->text(), QStringLiteral("Reply-To: replies@x.test"));
    aliases->setCurrentIndex(1);
    emit aliases->activated(1);
    EXPECT_EQ(composed.state().selectedFromAlias(), QStringLiteral("alias@x.test"));
    const OutgoingMessage built = composed.buildOutgoingDraft({}, {}, {});
    EXPECT_EQ(built.fromAliasAddress, "alias@x.test");
    ASSERT_TRUE(built.replyTo);
    EXPECT_EQ(built.replyTo->address, "replies@x.test");

    emit accounts->activated(0);
    EXPECT_EQ(composed.state().selectedAccountId(), plain.id);
    EXPECT_EQ(composed.state().selectedFromAlias(), QString());
    EXPECT_FALSE(aliases->isVisible());
    EXPECT_FALSE(child<QLabel>("composeReplyToNote")->isVisible());
    EXPECT_FALSE(composed.buildOutgoingDraft({}, {}, {}).replyTo);
    EXPECT_FALSE(composed.state().hasUnsavedChanges());
}

} // namespace
} // namespace tessary::testing
