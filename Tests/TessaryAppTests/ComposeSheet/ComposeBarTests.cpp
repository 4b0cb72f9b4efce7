// The bottom bar's texts and enabling, the header's badge and the sender row; the paste chord and drops.
#include "ClipboardOwner.h"
#include "ComposeSheetFixture.h"

#include "MailViewModelProbe.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/SendingArea.h"
#include "Views/MainWindow/BottomNotices.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/Compose/RichTextComposeEditor.h"

#include <QBuffer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace tessary::testing {
namespace {

using ComposeBar = ComposeSheetTest;

// Makes an attachment of exactly the given number of bytes by overwriting the empty data it was
// created with. The tests that use it look at names, counts and sizes, so the fill byte has no
// meaning.
OutgoingAttachment sized(const char* name, std::size_t bytes) {
    OutgoingAttachment attachment = outgoingAttachment(name, "application/octet-stream", "");
    attachment.data.assign(bytes, 0x2a);
    return attachment;
}

// The limit is 20 × 1024 × 1024 = 20,971,520 bytes and only a total above it replaces the count
// with the warning: 20,000,001 and 20,971,520 bytes keep the count, 20,971,521 does not. Graphemes
// are counted rather than QString units: "a", a flag of two code points and a thumb with its skin
// tone take nine UTF-16 units but show as 3.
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
        // The preference lives in a shared object and outlasts the row, so each row sets its own
        // before its sheet is opened.
        L10n::shared().setPreference(c.language);
        ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test")));
        composed.state().setUseRichTextEditor(false);
        composed.state().setBodyText(c.body);
        // A row of zero bytes attaches nothing at all, rather than an attachment without content.
        if (c.bytes) composed.state().setAttachments({sized("big.bin", c.bytes)});
        EXPECT_EQ(child<QLabel>("composeLengthNote")->text(), c.note);
    }
}

// The prefix ends at the opening bracket, which is full-width in Chinese and Japanese, so the
// count is checked exactly and the wording of the size is left open.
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
        // The Chinese text is itself the lookup key, so the same call gives the expected label in
        // each of the languages.
        EXPECT_EQ(child<QPushButton>("composeAttach")->text(), L10n::shared().t(QStringLiteral("添加附件")));
        composed.state().setAttachments({sized("a.bin", 1000), sized("b.bin", 2000)});
        EXPECT_TRUE(child<QPushButton>("composeAttach")->text().startsWith(c.prefix)) << child<QPushButton>("composeAttach")->text().toStdString();
        EXPECT_TRUE(child<QWidget>("composeAttachmentStrip")->isVisible());
        // Emptying the list must also hide the strip again; checking only the way in would miss a
        // strip that stays behind.
        composed.state().setAttachments({});
        EXPECT_FALSE(child<QWidget>("composeAttachmentStrip")->isVisible());
    }
}

// Enabling looks at whether there is text, not at whether it is a valid address: blanks leave the
// buttons off, while "not an address" turns them on. Bad addresses are therefore not stopped by
// the button's state.
TEST_F(ComposeBar, SendAndScheduleNeedAToTextAndAnAccountAndSaveNeedsAChange) {
    // Opened before any account is added, so the To text is present and the missing account alone
    // keeps Send disabled.
    ComposeSheet& lonely = open(context(QStringLiteral("friend@rcpt.test")));
    EXPECT_FALSE(child<QPushButton>("composeSend")->isEnabled()) << "no account";
    // Without an account the badge is not found at all, which differs from being found but hidden.
    EXPECT_FALSE(child<QWidget>("composeProviderBadge"));
    (void)lonely;

    sender("u333");
    // Two blanks count as an empty To field, and text the sheet was opened with is not a change,
    // so Save is disabled too.
    ComposeSheet& composed = open(context(QStringLiteral("  ")));
    EXPECT_FALSE(child<QPushButton>("composeSend")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("composeSchedule")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("composeSaveDraft")->isEnabled());
    EXPECT_TRUE(child<QWidget>("composeProviderBadge"));
    // This one edit satisfies both rules: the To field now holds text, and the content differs
    // from what the sheet was opened with.
    composed.state().setToText(QStringLiteral("not an address"));
    EXPECT_TRUE(child<QPushButton>("composeSend")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("composeSchedule")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("composeSaveDraft")->isEnabled());
    // While a send is running the whole bar is locked, including the attachment and option
    // buttons, so the message cannot be altered from here under the send.
    composed.state().setIsSending(true);
    for (const char* name : {"composeAttach", "composePasteScreenshot", "composeSendOptions", "composeSaveDraft",
                             "composeSchedule", "composeSend"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    EXPECT_EQ(child<QPushButton>("composeSend")->text(), QStringLiteral("发送中…"));
}

// Each option stays on while a stronger one is added, so every step shows which of two wins: the
// receipt over low priority, high priority over the receipt, and sending individually over both.
TEST_F(ComposeBar, TheOptionsLabelShowsOneBadgeByPrecedence) {
    sender("u334");
    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test")));
    // Reads the button again at each call, because the text changes with every setter below.
    auto label = [&] { return child<QToolButton>("composeSendOptions")->text(); };
    const QString resting = label();
    composed.state().setMailPriority(MailPriority::low);
    // Low priority changes the label without adding a space, so it shows without a separate word
    // after the label, unlike the three options that follow.
    EXPECT_NE(label(), resting);
    EXPECT_FALSE(label().contains(QLatin1Char(' ')));
    composed.state().setRequestReadReceipt(true);
    EXPECT_TRUE(label().endsWith(QStringLiteral("已读回执")));
    composed.state().setMailPriority(MailPriority::high);
    EXPECT_TRUE(label().endsWith(QStringLiteral("重要")));
    composed.state().setSendIndividually(true);
    EXPECT_TRUE(label().endsWith(QStringLiteral("分别发送")));
}

// Two accounts share the display name "Same", which forces the picker to tell them apart. The
// first has no alias and no Reply-To, so switching to it shows whether the second one's extras are
// dropped.
TEST_F(ComposeBar, TheSenderRowFollowsTheAccountItsAliasesAndReplyTo) {
    MailAccount plain = smtpRigAccount("u335", smtp, "Same");
    MailAccount withExtras = smtpRigAccount("u336", smtp, "Same");
    withExtras.senderAliases = {"alias@x.test"};
    withExtras.replyToAddress = "replies@x.test";
    withExtras.smtpPort = plain.smtpPort;
    for (const MailAccount& account : {plain, withExtras}) {
        // Both accounts are given the password of the same rig user, each stored under its own id.
        secrets->savePassword(DovecotRig::password("u335"), account.id);
        store->upsertAccount(account);
    }
    // The accounts were written straight to the store, so the model is reloaded before a sheet is
    // opened on it.
    reload();
    L10n::shared().setPreference(AppLanguage::en);
    ComposeContext made = context(QStringLiteral("friend@rcpt.test"));
    // The default is the second entry, so a picker that simply started on its first row would fail
    // the check of the current text.
    made.defaultAccountId = withExtras.id;
    ComposeSheet& composed = open(made);
    auto* accounts = child<QComboBox>("composeAccountPicker");
    ASSERT_EQ(accounts->count(), 2);
    EXPECT_TRUE(accounts->itemText(0).endsWith(QStringLiteral("  <") + QString::fromStdString(plain.emailAddress) + QStringLiteral(">")));
    EXPECT_EQ(accounts->currentText(),
              model->accountsArea().disambiguatedLabel(withExtras) + QStringLiteral("  <") +
                  QString::fromStdString(withExtras.emailAddress) + QStringLiteral(">"));
    auto* aliases = child<QComboBox>("composeAliasPicker");
    ASSERT_TRUE(aliases->isVisible());
    EXPECT_EQ(aliases->itemText(1), QStringLiteral("Alias: alias@x.test"));
    EXPECT_EQ(child<QLabel>("composeReplyToNote")->text(), QStringLiteral("Reply-To: replies@x.test"));
    aliases->setCurrentIndex(1);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test sends the signal itself.
    emit aliases->activated(1);
    EXPECT_EQ(composed.state().selectedFromAlias(), QStringLiteral("alias@x.test"));
    // The chosen alias and the account's Reply-To must reach the built message, not just the row's
    // widgets.
    const OutgoingMessage built = composed.buildOutgoingDraft({}, {}, {});
    EXPECT_EQ(built.fromAliasAddress, "alias@x.test");
    ASSERT_TRUE(built.replyTo);
    EXPECT_EQ(built.replyTo->address, "replies@x.test");

    // Here only the signal is sent and the index is not set first, so the switch has to follow the
    // index the signal carries.
    emit accounts->activated(0);
    EXPECT_EQ(composed.state().selectedAccountId(), plain.id);
    // An alias belongs to its account. If it outlived the switch, the message would name the first
    // account as sender together with an address of the second.
    EXPECT_EQ(composed.state().selectedFromAlias(), QString());
    EXPECT_FALSE(aliases->isVisible());
    EXPECT_FALSE(child<QLabel>("composeReplyToNote")->isVisible());
    EXPECT_FALSE(composed.buildOutgoingDraft({}, {}, {}).replyTo);
    // Picking an alias and switching accounts does not count as an unsaved change; only the sender
    // was touched, not the content.
    EXPECT_FALSE(composed.state().hasUnsavedChanges());
}

} // namespace
} // namespace tessary::testing

namespace tessary::testing {
namespace {

// Runs once as a new message and once as a reply; the quoted HTML is the one difference between
// them, and with it the splitter must appear.
TEST_F(ComposeBar, TheRegionsStandInOrderAndAReplySplitsTheEditorArea) {
    sender("u337");
    for (const bool reply : {false, true}) {
        SCOPED_TRACE(reply ? "reply" : "new message");
        ComposeContext made = context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Order"), QStringLiteral("Body"));
        if (reply) made.quotedBlockHTML = QStringLiteral("<blockquote>earlier words</blockquote>");
        open(made);
        std::vector<int> tops;
        for (const char* name : {"composeHeader", "composeForm", "composeFormatToolbar", "composeEditorCanvas", "composeBottomBar"}) {
            QWidget* region = child<QWidget>(name);
            ASSERT_TRUE(region && region->isVisible()) << name;
            // The regions may have different parents, so each top is mapped into the sheet's
            // coordinates before they are compared.
            tops.push_back(region->mapTo(sheet, QPoint(0, 0)).y());
        }
        // is_sorted also accepts equal values, so this checks the order from top to bottom and not
        // that the regions keep apart.
        EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
        EXPECT_FALSE(child<QWidget>("composeAttachmentStrip")->isVisible());
        EXPECT_FALSE(child<QWidget>("composeErrorLine")->isVisible());
        EXPECT_EQ(child<QWidget>("composeQuoteSplitter") != nullptr, reply);
        // The error line was hidden above and must appear as soon as the state holds a message,
        // with no other step.
        sheet->state().setErrorMessage(QStringLiteral("Something went wrong"));
        EXPECT_TRUE(child<QWidget>("composeErrorLine")->isVisible());
        if (reply) {
            const QString shot = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/composesheet-reply.png");
            std::filesystem::create_directories(TESSARY_BINARY_DIR "/screenshots");
            // Lets the event loop run so that the window is drawn before the screen is captured.
            spinFor(500ms);
            // ImageMagick's import captures the root window of the X display. A zero status says
            // only that the picture was written; its content is not compared with anything.
            EXPECT_EQ(std::system(("import -window root '" + shot.toStdString() + "'").c_str()), 0);
        }
    }
}

} // namespace
} // namespace tessary::testing

namespace tessary::testing {
namespace {

// The events are built by hand and sent straight to the sheet, so no real drag is needed. Plain
// text must be refused and leave the window unlit; a local file must be accepted and light it
// until the drag leaves or drops.
TEST_F(ComposeBar, OnlyADragOfLocalFilesLightsTheWindowAndItsDropAttachesThem) {
    sender("u338");
    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test")));
    const auto file = directory / "notes.txt";
    std::ofstream(file) << "notes";
    // The highlight is reached as the parent of the hint inside it. A missing hint gives null,
    // which the assertion below turns into a clear failure instead of a crash.
    auto* highlight = [&]() -> QWidget* {
        QWidget* hint = child<QWidget>("composeDropHint");
        return hint ? hint->parentWidget() : nullptr;
    }();
    ASSERT_TRUE(highlight);

    QMimeData text;
    text.setText(QStringLiteral("just words"));
    QDragEnterEvent textEnter(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    EXPECT_FALSE(composed.state().isDropTargeted());
    EXPECT_FALSE(highlight->isVisible());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(composed.state().isDropTargeted());
    EXPECT_TRUE(highlight->isVisible());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(sheet, &leave);
    EXPECT_FALSE(highlight->isVisible());

    // The leave ended the first drag, so the drag has to enter again before it can drop.
    QCoreApplication::sendEvent(sheet, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &drop);
    EXPECT_FALSE(composed.state().isDropTargeted());
    // The highlight goes out as part of the drop, but the attachment may arrive later, so the test
    // waits for it.
    ASSERT_TRUE(waitUntil([&] { return composed.state().attachments().size() == 1u; }));
    EXPECT_EQ(composed.state().attachments().front().filename, "notes.txt");
}

} // namespace
} // namespace tessary::testing

namespace tessary::testing {
namespace {

// The chord pressed as a key, wherever the caret is in the window, attaches the picture another
// program put on the clipboard; it never pastes the picture into the body.
TEST_F(ComposeBar, CtrlShiftVAttachesTheClipboardsPictureWhereverTheCaretIs) {
    sender("u339");
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The encoded bytes are kept because each attachment is later compared with them byte for
    // byte; a picture decoded and encoded again on the way could differ.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const ClipboardOwner clipboard(QStringLiteral("image/png"), png);
    // Without a running owner that has offered its picture, the chord would have nothing to attach
    // and the failure below would mislead.
    ASSERT_TRUE(clipboard.started && clipboard.offered);

    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Shot"), QStringLiteral("Body")));
    auto* rich = sheet->findChild<RichTextComposeEditor*>();
    ASSERT_TRUE(rich && rich->isVisible());
    struct Case {
        const char* name;
        QWidget* caret;
    };
    for (const Case& c : {Case{"in the rich body", rich}, Case{"in the subject", subjectField()},
                          Case{"in the To row", sheet->findChild<RecipientRows*>()->field(RecipientField::to)->input()}}) {
        SCOPED_TRACE(c.name);
        // All rows use the same sheet, so its attachments add up from 1 to 3 and each row compares
        // with the count just before its own key press.
        const std::size_t before = composed.state().attachments().size();
        c.caret->setFocus(Qt::MouseFocusReason);
        // Focus can arrive late, and the key below goes to whichever widget holds it, so pressing
        // early would test the wrong place.
        ASSERT_TRUE(waitUntil([&] { return c.caret->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitUntil([&] { return composed.state().attachments().size() == before + 1; }));
        const OutgoingAttachment& shot = composed.state().attachments().back();
        // The name is made for the picture: "截图-", six digits and ".png".
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^截图-\\d{6}\\.png$")).match(QString::fromStdString(shot.filename)).hasMatch())
            << shot.filename;
        EXPECT_EQ(shot.mimeType, "image/png");
        EXPECT_EQ(shot.data, Bytes(png.begin(), png.end()));
        EXPECT_FALSE(shot.isInline);
    }
    // These checks come after all three presses. The text and the exported payload are both read,
    // so a picture pasted into the rich body as an inline image would be noticed as well.
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("Body"));
    EXPECT_TRUE(composed.state().richController()->exportPayload().inlineAttachments.empty());
    EXPECT_EQ(subjectField()->text(), QStringLiteral("Shot"));
}

// Files dragged over the rich body reach the window's attachments, not the text; a drag of text
// still goes into the text where it is dropped.
TEST_F(ComposeBar, FilesDroppedOnTheRichBodyAreAttachedAndLeaveItsTextAlone) {
    sender("u340");
    const auto file = directory / "notes.txt";
    std::ofstream(file) << "notes";
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    struct Case {
        const char* name;
        QList<QUrl> urls;
        QString text;
        bool attaches;
    };
    // Text beside the files must not win: in the rows that attach, only the local file is taken,
    // and neither the web address nor the accompanying text ends up in the body. Just one
    // attachment is expected even where two URLs are offered.
    for (const Case& c : {
             Case{"local file URLs alone", {url}, {}, true},
             // A file manager offers the paths as plain text beside the URLs.
             Case{"local file URLs with their paths as text", {url}, url.toLocalFile(), true},
             Case{"local file URLs with a web address", {QUrl(QStringLiteral("https://example.org/x.txt")), url},
                  url.toString(), true},
             Case{"text only", {}, QStringLiteral("dropped words"), false},
         }) {
        SCOPED_TRACE(c.name);
        // A fresh sheet for each row starts without attachments and with "Body" as its text, so
        // the counts and texts below do not depend on the row before.
        ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Drop"), QStringLiteral("Body")));
        auto* rich = sheet->findChild<RichTextComposeEditor*>();
        ASSERT_TRUE(rich && rich->isVisible());
        QWidget* viewport = rich->viewport();
        QMimeData data;
        // Each format is set only when the row has it, so the text row offers no URL list and the
        // first row offers no text from the test.
        if (!c.urls.isEmpty()) data.setUrls(c.urls);
        if (!c.text.isEmpty()) data.setText(c.text);
        const QPoint at = viewport->rect().center();

        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // In a scroll area such as the editor, drag and drop events arrive at the viewport, so
        // they are sent there and not to the editor itself.
        QCoreApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted());
        // Both kinds of drag are accepted, but only one that will be attached lights the window;
        // text belongs to the editor.
        EXPECT_EQ(composed.state().isDropTargeted(), c.attaches);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_FALSE(composed.state().isDropTargeted());
        if (c.attaches) {
            ASSERT_TRUE(waitUntil([&] { return composed.state().attachments().size() == 1u; }));
            EXPECT_EQ(composed.state().attachments().front().filename, "notes.txt");
            EXPECT_EQ(rich->toPlainText(), QStringLiteral("Body"));
            // The state's copy is checked beside the widget's text, since a stray insertion could
            // reach either of them.
            EXPECT_EQ(composed.state().bodyText(), QStringLiteral("Body"));
        } else {
            // The drop point decides where the words land, so the test asks only that the body
            // contains them.
            ASSERT_TRUE(waitUntil([&] { return rich->toPlainText().contains(c.text); }));
            EXPECT_EQ(composed.state().bodyText(), rich->toPlainText());
            // A missing attachment cannot be waited for, so the loop runs for a moment to give a
            // wrong one time to show up.
            spinFor(100ms);
            EXPECT_TRUE(composed.state().attachments().empty());
        }
    }
}

} // namespace
} // namespace tessary::testing

namespace tessary::testing {
namespace {

// Where a text editor's first character stands and where its lines end, in the sheet's terms.
struct TextColumn {
    int left;
    int right;
};
// cursorLeft is in viewport coordinates, as cursorRect returns it, and rightInset is the space
// kept free at the right. For a viewport 400 wide that starts at x = 20 in the sheet, a cursor at
// 4 and an inset of 4 give left 24 and right 20 + 400 - 4 = 416.
TextColumn textColumnOf(QWidget* sheet, QAbstractScrollArea* editor, int cursorLeft, int rightInset) {
    QWidget* viewport = editor->viewport();
    return {viewport->mapTo(sheet, QPoint(cursorLeft, 0)).x(),
            viewport->mapTo(sheet, QPoint(viewport->width() - rightInset, 0)).x()};
}

// The window as a person sees it in each language: the bodies line up with the subject row, and
// the attachments button and the schedule popover show their whole texts. Whole-screen pictures
// are kept under screenshots/compose-window.
TEST_F(ComposeBar, EveryLanguageShowsWholeTextsAndTheBodiesLineUpWithTheSubject) {
    sender("u341");
    struct Case {
        AppLanguage language;
        const char* name;
        QString attachments;
        QString tomorrow;
    };
    // The two attachments of 100 and 69 bytes make the 169 in each label, small enough to be shown
    // in plain bytes, so the whole text can be compared.
    for (const Case& c : {Case{AppLanguage::zhHans, "zh", QStringLiteral("附件 2（169 bytes）"), QStringLiteral("明早 09:00")},
                          Case{AppLanguage::en, "en", QStringLiteral("Attachments 2 (169 bytes)"), QStringLiteral("Tomorrow 09:00")},
                          Case{AppLanguage::ja, "ja", QStringLiteral("添付 2（169 bytes）"), QStringLiteral("明朝 09:00")}}) {
        SCOPED_TRACE(c.name);
        L10n::shared().setPreference(c.language);
        ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Layout"),
                                              QStringLiteral("The body's first line lines up with the subject.")));
        composed.state().setAttachments({sized("notes.txt", 100), sized("list.csv", 69)});
        spinFor(100ms); // the bar lays its items out again on the next turn

        auto* attach = child<QPushButton>("composeAttach");
        EXPECT_EQ(attach->text(), c.attachments);
        // A button narrower than its size hint would cut its text, which comparing the text alone
        // cannot show.
        EXPECT_GE(attach->width(), attach->sizeHint().width()) << "the attachments text is cut";

        // The subject row's margins, from its label's leading edge to its field's trailing edge.
        QWidget* subjectRow = sheet->findChild<ComposeSubjectRow*>();
        // The margins come from the live layout, so the expected edges follow the row if its
        // spacing is changed.
        const QMargins inset = subjectRow->layout()->contentsMargins();
        const int rowLeft = subjectRow->mapTo(sheet, QPoint(inset.left(), 0)).x();
        const int rowRight = subjectRow->mapTo(sheet, QPoint(subjectRow->width() - inset.right(), 0)).x();
        auto* rich = sheet->findChild<RichTextComposeEditor*>();
        ASSERT_TRUE(rich && rich->isVisible());
        // The rich document keeps its text off the right edge twice, by the root frame's margin
        // and by the document margin, so both are added. The plain editor further down needs the
        // document margin alone.
        const QTextFrameFormat frame = rich->document()->rootFrame()->frameFormat();
        // A cursor made from the document stands at its start, so its left edge is where the first
        // character begins, left margins included.
        const TextColumn richColumn = textColumnOf(sheet, rich, rich->cursorRect(QTextCursor(rich->document())).left(),
                                                   int(frame.rightMargin() + rich->document()->documentMargin()));
        EXPECT_EQ(richColumn.left, rowLeft);
        EXPECT_EQ(richColumn.right, rowRight);

        child<QPushButton>("composeSchedule")->click();
        ASSERT_TRUE(waitUntil([&] { return composed.state().showingSchedulePopover(); }));
        auto* popover = child<QWidget>("composeSchedulePopover");
        ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }));
        EXPECT_EQ(child<QPushButton>("schedulePreset2")->text(), c.tomorrow);
        // Each button in the popover is measured, not only the preset whose text was compared,
        // because any of them could be cut in a longer language.
        for (QPushButton* button : popover->findChildren<QPushButton*>())
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        spinFor(300ms);
        const QString shot =
            QStringLiteral(TESSARY_BINARY_DIR "/screenshots/compose-window/") + QString::fromLatin1(c.name) + QStringLiteral(".png");
        std::filesystem::create_directories(TESSARY_BINARY_DIR "/screenshots/compose-window");
        EXPECT_EQ(std::system(("import -window root '" + shot.toStdString() + "'").c_str()), 0);
        // The popover has to go before the plain editor is captured, or it would still lie over
        // the sheet in that picture.
        popover->hide();

        composed.state().setUseRichTextEditor(false);
        auto* markdown = sheet->findChild<QPlainTextEdit*>(QStringLiteral("markdownSourceEditor"));
        // The switch of editors may take a turn of the event loop, and the plain editor's edges
        // mean nothing until it has been laid out.
        ASSERT_TRUE(waitUntil([&] { return markdown->isVisible(); }));
        const TextColumn plainColumn = textColumnOf(sheet, markdown, markdown->cursorRect(QTextCursor(markdown->document())).left(),
                                                    int(markdown->document()->documentMargin()));
        EXPECT_EQ(plainColumn.left, rowLeft);
        EXPECT_EQ(plainColumn.right, rowRight);
        spinFor(200ms);
        // The last four characters, ".png", are replaced, so "zh.png" gets a neighbour named
        // "zh-markdown.png" and the first picture is kept.
        EXPECT_EQ(std::system(("import -window root '" + shot.toStdString().replace(shot.size() - 4, 4, "-markdown.png") + "'").c_str()), 0);
    }
}

} // namespace
} // namespace tessary::testing

namespace tessary::testing {
namespace {

// The bar that follows a send with its countdown lies over whatever the main window shows: it is
// drawn opaque, so its "Send Now" reads on any background. Rendered over pure red, no red shows
// through its fill; whole-screen pictures in the three languages are kept with the others.
TEST_F(ComposeBar, TheUndoSendBarIsOpaqueSoSendNowReadsOnAnyBackground) {
    const MailAccount work = sender("u342", "Work");
    model->preferences().setUndoSendDelay(UndoSendDelay::fiveSeconds);
    // No intent lengthens a second of the countdown: it stays at five while the pictures are taken.
    MailViewModelProbe::setSendTiming(*model, 1h, 50ms);
    const OutgoingMessage toBob{.fromAccountId = work.id,
                                .to = {address(std::nullopt, "bob@example.org")},
                                .subject = "Undo",
                                .textBody = "Sent with a moment to take it back"};
    std::filesystem::create_directories(TESSARY_BINARY_DIR "/screenshots/compose-window");
    for (const auto& [language, name] : {std::pair{AppLanguage::zhHans, "zh"}, std::pair{AppLanguage::en, "en"},
                                         std::pair{AppLanguage::ja, "ja"}}) {
        SCOPED_TRACE(name);
        L10n::shared().setPreference(language);
        // The window is built after the language is set and destroyed at the end of each pass, so
        // the next language starts with a new one on the same model.
        MainWindow main(*model);
        main.resize(1100, 700);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        finish([&] { return model->sending().scheduleSendWithUndo(toBob, std::nullopt); });
        const std::optional<PendingScheduledSend> pending = model->sending().pendingSend();
        // The null check comes first because the fields are read through the optional. Five
        // seconds must still remain: a countdown already running down would make the pictures
        // differ.
        ASSERT_TRUE(pending && pending->recipientSummary == QStringLiteral("bob@example.org") &&
                    pending->accountName == QStringLiteral("Work") && pending->remainingSeconds == 5);
        UndoSendToastView* toast = main.noticeSlot()->toast();
        ASSERT_TRUE(waitUntil([&] { return toast->isVisible(); }));
        // The bar counts as visible while it is still sliding, so the wait lets it reach its final
        // place before its geometry is read.
        spinFor(600ms); // slid in

        QImage over(toast->size(), QImage::Format_ARGB32);
        over.fill(Qt::red);
        // Only DrawChildren is passed. The default flags also paint the window background, which
        // would cover the red first and hide a fill that lets it through.
        toast->render(&over, QPoint(), QRegion(), QWidget::DrawChildren);
        // The capsule's rectangle is shifted by the bar's own position to turn it into coordinates
        // inside the bar, which are those of the image.
        const QRect capsule = toast->capsuleGeometry().translated(-toast->pos());
        // The sample lies 6 pixels inside the left edge at half height, where rounded ends reach
        // furthest out, so it hits the fill and not a corner.
        const QColor fill = over.pixelColor(capsule.left() + 6, capsule.center().y());
        const QColor window = toast->palette().color(QPalette::Window);
        EXPECT_EQ(fill.red(), window.red()) << fill.name().toStdString() << " over red, fill " << window.name().toStdString();
        // Red alone would not prove it: a half-transparent white over pure red keeps red at 255,
        // while green and blue fall to about 128. All three must match the palette's colour
        // exactly.
        EXPECT_EQ(fill.green(), window.green());
        EXPECT_EQ(fill.blue(), window.blue());
        EXPECT_EQ(toast->sendNowButton()->text(), L10n::shared().t(QStringLiteral("立即发送")));

        const std::string shot = std::string(TESSARY_BINARY_DIR "/screenshots/compose-window/undo-send-") + name + ".png";
        EXPECT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
        // The pending send belongs to the model and would outlive this window. Cancelling it keeps
        // the message from going out and lets the next language start its own countdown at five.
        model->sending().cancelPendingSendAndReopen();
        // The banner is model state as well, so it is dismissed here and cannot show up in the
        // next window's picture.
        model->presentation().dismissBanner();
    }
}

} // namespace
} // namespace tessary::testing
