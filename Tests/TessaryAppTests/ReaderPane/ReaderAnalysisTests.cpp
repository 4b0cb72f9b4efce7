// The reader's per-message analysis: the attachment split, the body form and quoted-history flag,
// the render key, the per-message reset, the empty pane's variant and the content cache.
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "ReaderTestAreas.h"

#include "Localization/L10n.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/Reader/EmptyReaderPane.h"
#include "Views/Reader/ReaderAnalysis.h"
#include "Views/Reader/ReaderContext.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::makeAccount;
using testing::makeFolder;
using testing::makeMessage;

// Checks the reader's analysis on three levels: analyzeMessageContent called directly,
// ReaderViewState and EmptyReaderPane::variant as plain values, and ReaderContext over a seeded
// store. The context tests put a message into the reader, through open or by setting it directly,
// call refreshNow and then read analysis(). They count contentComputations to tell reused content
// from content made anew, and wait on the event loop where a result arrives later. The attachment
// tests need bytes that really decode, so pngBytes encodes a small red image in memory, while
// plain strings stand in for broken files.
Bytes pngBytes() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

// The name serves as both id and file name, and the size is 10 whatever the bytes are. Passing
// nullopt as data makes an attachment whose content has not been loaded.
MailAttachment attachment(std::string name, std::string type, std::optional<Bytes> data, bool isInline = false) {
    return MailAttachment{.id = name, .messageId = "m", .filename = name, .mimeType = std::move(type),
                          .size = 10, .isInline = isInline, .data = std::move(data)};
}

std::vector<std::string> names(const std::vector<MailAttachment>& list) {
    std::vector<std::string> out;
    for (const MailAttachment& a : list)
        out.push_back(a.filename);
    return out;
}

TEST(ReaderAnalysis, AttachmentsSplitIntoThumbnailsAndFileCards) {
    MailMessage message;
    // Each entry differs from photo.png in one respect that matters: being inline, having no
    // bytes, a type in capitals, bytes that are no image, or a type that is not an image at all.
    message.attachments = {
        attachment("inline.png", "image/png", pngBytes(), true),
        attachment("photo.png", "image/png", pngBytes()),
        attachment("notloaded.png", "image/png", std::nullopt),
        attachment("upper.png", "IMAGE/PNG", pngBytes()),
        attachment("broken.heic", "image/heic", bytesFromString("not an image at all")),
        attachment("report.pdf", "application/pdf", bytesFromString("%PDF-1.4")),
    };
    const ReaderContentAnalysis result = analyzeMessageContent(message, true, false);
    // The inline image is left out of all three lists. The other two lists divide the visible five
    // between them and keep the message's order, which the vector comparison checks as well.
    EXPECT_EQ(names(result.visibleAttachments),
              (std::vector<std::string>{"photo.png", "notloaded.png", "upper.png", "broken.heic", "report.pdf"}));
    // A thumbnail needs both loaded image bytes and a type in lower case: upper.png holds the same
    // bytes as photo.png, yet its IMAGE/PNG type sends it to the file cards.
    EXPECT_EQ(names(result.imageAttachments), (std::vector<std::string>{"photo.png"}));
    EXPECT_EQ(names(result.otherAttachments),
              (std::vector<std::string>{"notloaded.png", "upper.png", "broken.heic", "report.pdf"}));
}

TEST(ReaderAnalysis, BodyFormAndQuotedHistoryFlag) {
    struct Case {
        const char* name;
        std::optional<std::string> html;
        std::optional<std::string> text;
        bool showsHTML;
        bool hasReport;
        bool quoted;
    };
    // The first two rows separate two questions. A body of white space still gets a privacy report
    // because the HTML value exists, but it is not shown, and the quote is then looked for in the
    // text, where the "> earlier" lines count. In the HTML rows either a gmail_quote class or a
    // blockquote tag in any case of letters raises the flag.
    const Case cases[] = {
        {"white-space HTML is plain text, its report still made", std::string(" \n\t "), std::string("Hi there"), false,
         true, false},
        {"white-space HTML falls back to the text quote", std::string("  \n"),
         std::string("Thanks!\n\nOn Mon, Bob wrote:\n> earlier\n> more"), false, true, true},
        {"gmail quote marker", std::string("<p>Yes</p><div class=\"gmail_quote\">old</div>"), std::nullopt, true, true,
         true},
        {"blockquote marker in capitals", std::string("<p>Yes</p><BLOCKQUOTE>old</BLOCKQUOTE>"), std::nullopt, true,
         true, true},
        {"HTML without markers", std::string("<p>Only news</p>"), std::nullopt, true, true, false},
        {"no HTML body: no report", std::nullopt, std::string("plain"), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage message;
        message.htmlBody = c.html;
        message.textBody = c.text;
        const ReaderContentAnalysis result = analyzeMessageContent(message, true, false);
        EXPECT_EQ(result.showsHTMLBody, c.showsHTML);
        EXPECT_EQ(result.privacyReport.has_value(), c.hasReport);
        EXPECT_EQ(result.hasQuotedHistory, c.quoted);
    }
}

TEST(ReaderAnalysis, ImageTagTestIgnoresCaseAndTrackerStrippingPicksTheHTML) {
    MailMessage message;
    message.htmlBody = "<p>Hi</p><IMG src=\"https://t.example/p.gif\" width=\"1\" height=\"1\">";
    // The second argument turns tracker stripping on. With it, the one 1 × 1 remote image is
    // counted and gone from the HTML to render; without it, the HTML comes through unchanged.
    const ReaderContentAnalysis stripped = analyzeMessageContent(message, true, false);
    const ReaderContentAnalysis raw = analyzeMessageContent(message, false, false);
    EXPECT_TRUE(stripped.htmlHasImageTag);
    ASSERT_TRUE(stripped.privacyReport);
    // The image tag is still reported as present above, although the rendered HTML no longer holds
    // it, so that flag describes the body as it was received.
    EXPECT_EQ(stripped.privacyReport->blockedCount, 1);
    EXPECT_FALSE(stripped.htmlToRender.contains(QLatin1String("IMG")));
    EXPECT_EQ(raw.htmlToRender, QString::fromStdString(*message.htmlBody));
}

TEST(ReaderViewState, AnotherMessageResetsThePerMessageStateOnly) {
    ReaderViewState state;
    state.perMessageAllowRemoteImages = true;
    state.perMessageForceLightPaper = false;
    state.showRecipientDetails = true;
    state.isHeaderCollapsed = true;
    state.showingInEmailFind = true;
    state.inEmailFindText = QStringLiteral("abc");
    state.collapseQuotedHistory = false;
    state.showingTranslationPanel = true;
    state.showingTranslatedView = false;
    state.translatedLatestText = QStringLiteral("x");
    state.isTranslatingLatest = true;
    state.translationErrorText = QStringLiteral("e");
    state.showingNoteEditor = true;
    state.showingRawSource = true;
    state.pendingUnsubscribe = UnsubscribeTarget(*Url::parse("https://example.com/u"));
    state.showingSenderCard = true;
    state.senderHistoryCount = 4;
    // Kept across messages.
    state.showingTechnicalInfo = true;
    state.previewingAttachment = attachment("a.png", "image/png", std::nullopt);
    state.noteDraft = QStringLiteral("draft");
    state.inEmailFindTrigger = 7;
    state.inEmailFindBackwards = true;
    state.translationRequestToken = 3;
    state.translationTargetIsEnglish = true;

    // Starts from the default state and copies over only what must survive, so one comparison
    // checks both halves: a field that is wrongly kept and a field that is wrongly reset each make
    // it fail. A new field is covered only once it is given a value of its own above.
    ReaderViewState expected;
    expected.showingTechnicalInfo = true;
    expected.previewingAttachment = state.previewingAttachment;
    expected.noteDraft = QStringLiteral("draft");
    expected.inEmailFindTrigger = 7;
    expected.inEmailFindBackwards = true;
    expected.translationRequestToken = 3;
    expected.translationTargetIsEnglish = true;
    state.resetForNewMessage();
    EXPECT_EQ(state, expected);
}

TEST(EmptyReaderPane, ToDoWinsOverNoMatchWhichWinsOverOrdinary) {
    using V = EmptyReaderPane::Variant;
    // The first argument is the to-do flag and the second the no-match flag. Both can be true at
    // once, as the first case of the context's empty-pane test shows, so the order of precedence
    // matters.
    EXPECT_EQ(EmptyReaderPane::variant(true, true), V::todo);
    EXPECT_EQ(EmptyReaderPane::variant(true, false), V::todo);
    EXPECT_EQ(EmptyReaderPane::variant(false, true), V::noMatch);
    EXPECT_EQ(EmptyReaderPane::variant(false, false), V::ordinary);
}

// A reader context over the reader's areas, made through their constructors over a store with one
// account and its inbox; a message is shown by storing it and opening it as the list does.
class ReaderContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are cleared before and after each test, so that nothing stored there carries
        // over into the next one.
        QSettings().clear();
        // Fixed because the copy test compares banner texts in Simplified Chinese.
        L10n::shared().setPreference(AppLanguage::zhHans);
        account = makeAccount(1);
        inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        stored.seed({account}, {inbox});
        areas = std::make_unique<testing::ReaderTestAreas>(stored);
        areas->loadAccounts();
        host = std::make_unique<QWidget>();
        context = std::make_unique<ReaderContext>(areas->areas(), std::nullopt, host.get());
    }
    void TearDown() override {
        // The reverse of the order in SetUp: the context was given both the areas and the host, so
        // it goes before either of them.
        context.reset();
        host.reset();
        areas.reset();
        QSettings().clear();
    }
    // The same uid gives the same id on every call, which lets tests write message(1).id instead
    // of keeping the message. The body holds exactly one 1 × 1 remote image, so stripping has
    // something to remove.
    MailMessage message(std::uint32_t uid) {
        MailMessage m = makeMessage(inbox, uid, "Subject " + std::to_string(uid));
        m.htmlBody = "<p>Hello</p><img src=\"https://t.example/pixel.gif\" width=\"1\" height=\"1\">";
        m.isBodyLoaded = true;
        return m;
    }
    // Stores `shown` and opens it as choosing it in the list does.
    void open(const MailMessage& shown) {
        // Only the message is passed, as SetUp has already stored the account and its inbox.
        stored.seed({}, {}, {shown});
        ASSERT_TRUE(areas->select(shown.id));
        ASSERT_TRUE(areas->reader.selectedMessageDetail());
    }

    testing::TestAreaContext stored;
    std::unique_ptr<testing::ReaderTestAreas> areas;
    MailAccount account;
    MailFolder inbox;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<ReaderContext> context;
};

TEST_F(ReaderContextTest, NoMessageMeansNoAnalysisAndTheEmptyPaneFlags) {
    struct Case {
        const char* name;
        SidebarSelection selection;
        QString query;
        std::vector<MailMessage> messages;
        bool todo;
        bool noMatch;
    };
    // The subject has a capital "Hi" while the query is "hi", so the case with results also relies
    // on the search ignoring case.
    MailMessage greeting = message(1);
    greeting.subject = "Hi from the team";
    // The first case expects both flags, since the context reports them independently and leaves
    // the choice to the pane. The blank one shows that an empty list alone is no failed search:
    // three spaces count as no query.
    const Case cases[] = {
        {"to-do with a search that matches nothing", SidebarSelection::mailbox(SidebarSelection::Kind::todoReminders),
         QStringLiteral("zzz"), {}, true, true},
        {"blank search, empty list", SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox),
         QStringLiteral("   "), {}, false, false},
        {"search with results", SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox), QStringLiteral("hi"),
         {greeting}, false, false},
        {"search without results", SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox),
         QStringLiteral("hi"), {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case over a store of its own holding its messages, the list loaded by the reload
        // the mailbox's intent runs; that reload opens the first row, which is closed again.
        testing::TestAreaContext caseStore;
        caseStore.seed({account}, {inbox}, c.messages);
        testing::ReaderTestAreas caseAreas(caseStore);
        caseAreas.loadAccounts();
        ReaderContext caseContext(caseAreas.areas(), std::nullopt, host.get());
        caseAreas.navigation.search(c.query);
        caseAreas.navigation.show(c.selection);
        ASSERT_TRUE(caseStore.finishStoreWork());
        // Makes sure the list really holds what the case assumes, since the no-match flag is about
        // an empty result.
        ASSERT_EQ(caseAreas.list.messages().size(), c.messages.size());
        ASSERT_TRUE(caseAreas.select(std::nullopt));
        caseContext.refreshNow();
        EXPECT_EQ(caseContext.analysis(), nullptr);
        EXPECT_EQ(caseContext.isTodoSelection(), c.todo);
        EXPECT_EQ(caseContext.isNoMatchSearch(), c.noMatch);
    }
}

TEST_F(ReaderContextTest, RenderKeyAndHTMLFollowTheTrackerPreference) {
    open(message(1));
    areas->preferences.setStripTrackingPixels(true);
    context->refreshNow();
    ASSERT_TRUE(context->analysis());
    // The key joins the message id and the stripping preference, so switching the preference gives
    // the same message a new key, from "|true" to "|false", along with different HTML.
    EXPECT_EQ(context->analysis()->messageKey, QString::fromStdString(message(1).id) + QStringLiteral("|true"));
    EXPECT_FALSE(context->analysis()->content->htmlToRender.contains(QLatin1String("pixel.gif")));
    areas->preferences.setStripTrackingPixels(false);
    context->refreshNow();
    EXPECT_EQ(context->analysis()->messageKey, QString::fromStdString(message(1).id) + QStringLiteral("|false"));
    EXPECT_TRUE(context->analysis()->content->htmlToRender.contains(QLatin1String("pixel.gif")));
}

TEST_F(ReaderContextTest, ShowingAnotherMessageResetsTheStateButNotTheFirstOne) {
    open(message(1));
    context->refreshNow();
    context->updateState([](ReaderViewState& s) {
        s.showingInEmailFind = true;
        s.isHeaderCollapsed = true;
    });
    context->refreshNow();
    // The same message again (a patched copy: a note saved on it) keeps everything.
    areas->actions.saveNote(QStringLiteral("call back"), message(1));
    ASSERT_TRUE(stored.finishStoreWork());
    // Confirms that the saved note has reached the reader's copy; without that, the refresh below
    // would see an unchanged message and prove nothing.
    ASSERT_EQ(areas->reader.selectedMessageDetail()->privateNote, std::optional<std::string>("call back"));
    context->refreshNow();
    EXPECT_TRUE(context->state().showingInEmailFind);
    open(message(2));
    context->refreshNow();
    EXPECT_FALSE(context->state().showingInEmailFind);
    EXPECT_FALSE(context->state().isHeaderCollapsed);
}

TEST_F(ReaderContextTest, StateChangesAndSmallPatchesReuseTheContentAnalysis) {
    open(message(1));
    context->refreshNow();
    // The count is compared with this starting value, so the test does not depend on how many
    // computations the first display took.
    const int before = context->contentComputations();
    for (int i = 0; i < 5; ++i) {
        // Each round changes the view state and refreshes, yet none of the five may cause the
        // content to be analysed again.
        context->updateState([&](ReaderViewState& s) { s.inEmailFindText += QLatin1Char('a'); });
        context->refreshNow();
    }
    // A label set on it, then its body stored anew and the message opened again.
    areas->actions.setLabel(MailLabelColor::red, message(1));
    ASSERT_TRUE(stored.finishStoreWork());
    ASSERT_EQ(areas->reader.selectedMessageDetail()->colorLabel, MailLabelColor::red);
    context->refreshNow();
    EXPECT_EQ(context->contentComputations(), before);
    MailMessage loaded = *areas->reader.selectedMessageDetail();
    // Unlike the label, the text body is an input of the content analysis, so this change must
    // cost exactly one new computation.
    loaded.textBody = "now with text";
    // The message is closed first, so that open selects it anew and does not ask for the one
    // already selected.
    ASSERT_TRUE(areas->select(std::nullopt));
    open(loaded);
    context->refreshNow();
    EXPECT_EQ(context->contentComputations(), before + 1);
}

TEST_F(ReaderContextTest, ALargeBodyIsAnalysedInTheBackgroundAndALateResultIsDropped) {
    // Past the background size; each message has its own count of tracking pixels.
    const auto large = [&](std::uint32_t uid, int pixels) {
        MailMessage m = message(uid);
        // The filler alone is as long as the threshold and the paragraph tags add seven
        // characters, so the body is past it whatever value the constant has.
        std::string html = "<p>" + std::string(readerBackgroundAnalysisBytes, 'x') + "</p>";
        for (int i = 0; i < pixels; ++i)
            html += "<img src=\"https://t" + std::to_string(i) + ".example/p.gif\" width=\"1\" height=\"1\">";
        m.htmlBody = html;
        return m;
    };
    std::vector<std::string> settled; // the messages shown with their analysis in, in order
    // Records a message only once its analysis is no longer loading, so a late result for the
    // first message would leave a trace here even if the second one replaced it at once.
    QObject::connect(context.get(), &ReaderContext::refreshed, context.get(), [&] {
        const ReaderAnalysis* shown = context->analysis();
        if (shown && !shown->isLoading)
            settled.push_back(shown->message.id);
    });
    const int before = context->contentComputations();
    // Set on the reader itself: opening from the store runs the event loop, in which the first
    // message's result would come back before the second message is shown.
    areas->reader.setSelectedMessageDetail(large(1, 1));
    context->refreshNow();
    ASSERT_TRUE(context->analysis());
    EXPECT_TRUE(context->analysis()->isLoading);
    // While loading, the content is there to read but has no report yet.
    EXPECT_FALSE(context->analysis()->content->privacyReport);
    // Another message before the first one's result is in.
    areas->reader.setSelectedMessageDetail(large(2, 3));
    context->refreshNow();
    EXPECT_TRUE(context->analysis()->isLoading);
    // Calls analysis() again on each try instead of keeping the pointer, since the refresh that
    // brings the result in may replace the object.
    ASSERT_TRUE(testing::waitUntil([&] { return !context->analysis()->isLoading; }));
    EXPECT_EQ(context->analysis()->message.id, message(2).id);
    ASSERT_TRUE(context->analysis()->content->privacyReport);
    // Three blocked images belong to the second message and one to the first, so the count tells
    // whose result was taken.
    EXPECT_EQ(context->analysis()->content->privacyReport->blockedCount, 3);
    EXPECT_TRUE(context->analysis()->content->showsHTMLBody);
    // The first message's result has come back by now too, and changed nothing.
    testing::spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(settled, std::vector<std::string>{message(2).id});
    // Two messages were shown but only one computation is counted: the dropped result does not add
    // to the number.
    EXPECT_EQ(context->contentComputations(), before + 1);
    EXPECT_EQ(context->analysis()->content->privacyReport->blockedCount, 3);

    // Back to the first message: its analysis is made afresh, and the same state is not asked twice.
    areas->reader.setSelectedMessageDetail(large(1, 1));
    context->refreshNow();
    // A second refresh while the first is still under way must not start another analysis; the
    // total of before + 2 at the end confirms it.
    context->refreshNow();
    EXPECT_TRUE(context->analysis()->isLoading);
    ASSERT_TRUE(testing::waitUntil([&] { return !context->analysis()->isLoading; }));
    EXPECT_EQ(context->analysis()->content->privacyReport->blockedCount, 1);
    EXPECT_EQ(context->contentComputations(), before + 2);
}

TEST_F(ReaderContextTest, RemovedAccountFallsBackToBlue) {
    MailMessage orphan = message(1);
    // No account with this id has been stored, so the lookup finds nothing. The analysis must
    // still be made, with an empty account and the fallback colour.
    orphan.accountId = testing::fixedUuid(99);
    // Set on the reader itself: opening a message needs its account loaded.
    areas->reader.setSelectedMessageDetail(orphan);
    context->refreshNow();
    ASSERT_TRUE(context->analysis());
    EXPECT_FALSE(context->analysis()->account);
    EXPECT_EQ(context->analysis()->accountColor, swiftUIColor(AccountColor::blue));
}

TEST_F(ReaderContextTest, CopyingAnImageNeedsDecodableBytesAndTheRawSourceGoesOutAsText) {
    open(message(1));
    context->refreshNow();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A marker text, so that a failed copy that cleared or replaced the clipboard would be
    // noticed.
    clipboard->setText(QStringLiteral("untouched"));
    // Neither absent bytes nor bytes that are no image may touch the clipboard or raise a banner;
    // both calls return without any visible effect.
    context->copyImage(attachment("missing.png", "image/png", std::nullopt));
    context->copyImage(attachment("garbage.png", "image/png", bytesFromString("no image here")));
    EXPECT_FALSE(areas->presentation.bannerNotice());
    EXPECT_EQ(clipboard->text(), QStringLiteral("untouched"));
    context->copyImage(attachment("red.png", "image/png", pngBytes()));
    // Asserted because the next line reads the message through the optional.
    ASSERT_TRUE(areas->presentation.bannerNotice());
    EXPECT_EQ(areas->presentation.bannerNotice()->message, QStringLiteral("已复制图片「red.png」"));
    EXPECT_FALSE(clipboard->image().isNull());

    context->copyRawSource();
    // The source is exported on the worker pool.
    ASSERT_TRUE(testing::waitUntil([&] { return clipboard->text().contains(QStringLiteral("Subject: Subject 1")); }));
    EXPECT_TRUE(clipboard->text().contains(QStringLiteral("Subject: Subject 1")));
    // Read only after the text has arrived, by which time the notice for the source has replaced
    // the one for the image.
    EXPECT_EQ(areas->presentation.bannerNotice()->message, QStringLiteral("已复制 邮件原始源码 到剪贴板"));
}

} // namespace
} // namespace tessary
