// The find bar, the remote-image banner, the attachment rows, the quote and translation toggles
// and the translation panel, driven with real key presses and clicks.
#include "ReaderBarTestSupport.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/Reader/AttachmentStrip.h"
#include "Views/Reader/LatestReplyTranslationPanel.h"
#include "Views/Reader/NativeLatestReplyTranslationHost.h"
#include "Views/Reader/ReaderFindBar.h"
#include "Views/Reader/ReaderToggleRow.h"
#include "Views/Reader/RemoteImageBanner.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;
using testing::waitUntil;

using ReaderRows = testing::ReaderBarTest;

// Each search request adds one to inEmailFindTrigger, so the expected values run on through the
// test: 1 after Return, 2 after the previous button, 3 after the next button. A step that counted
// twice or not at all would also break the checks after it.
TEST_F(ReaderRows, FindBarRaisesItsCounterOncePerRequest) {
    ReaderFindBar& find = show<ReaderFindBar>(message(inbox));
    // The bar is switched on before focus is asked for, and the settle() that follows carries both
    // to it. The field can take focus because show() has already waited for the window to become
    // active.
    context->updateState([](ReaderViewState& s) { s.showingInEmailFind = true; });
    context->requestFindFieldFocus();
    settle();
    ASSERT_TRUE(waitUntil([&] { return find.field()->hasFocus(); }));

    // Blank text disables both buttons, but Return goes through the field itself and still raises
    // the counter from 0 to 1.
    QTest::keyClicks(find.field(), u"  \t"_s);
    settle();
    EXPECT_FALSE(find.previousButton()->isEnabled());
    EXPECT_FALSE(find.nextButton()->isEnabled());
    QTest::keyClick(find.field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(context->state().inEmailFindTrigger, 1) << "Return is not guarded by the blank test";

    // Emptied first, because keyClicks adds to what the field holds and the text is compared
    // exactly with "invoice" below.
    find.field()->clear();
    QTest::keyClicks(find.field(), u"invoice"_s);
    settle();
    EXPECT_EQ(context->state().inEmailFindText, u"invoice"_s);
    EXPECT_EQ(context->state().inEmailFindTrigger, 1) << "typing searches nothing";
    ASSERT_TRUE(find.nextButton()->isEnabled());
    // The two buttons differ only in direction: this one leaves inEmailFindBackwards true, and the
    // next button has to set it back to false.
    QTest::mouseClick(find.previousButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(context->state().inEmailFindTrigger, 2);
    EXPECT_TRUE(context->state().inEmailFindBackwards);
    QTest::mouseClick(find.nextButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(context->state().inEmailFindTrigger, 3);
    EXPECT_FALSE(context->state().inEmailFindBackwards);

    // Escape hides the bar and empties both the state's text and the field. The counter stays at
    // 3, so closing does not count as a search.
    QTest::keyClick(find.field(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(context->state().showingInEmailFind);
    EXPECT_TRUE(context->state().inEmailFindText.isEmpty());
    EXPECT_EQ(context->state().inEmailFindTrigger, 3);
    EXPECT_TRUE(find.field()->text().isEmpty());
}

TEST_F(ReaderRows, RemoteImageBannerLoadsThisMessagesImagesOnly) {
    // Automatic loading has to be off, as the banner text speaks of images held back by the
    // privacy setting.
    areas->preferences.setAutoLoadRemoteImages(false);
    MailMessage shown = message(inbox);
    shown.htmlBody = "<p>Hi</p><IMG SRC=\"https://cdn.example/a.png\">";
    RemoteImageBanner& banner = show<RemoteImageBanner>(shown);
    ASSERT_TRUE(context->analysis()->showsRemoteImageBanner) << "an upper-case image tag counts";
    EXPECT_EQ(banner.textLabel()->text(), u"已按隐私设置暂停加载外部图片。"_s);
    testing::saveReaderScreenshot(*window, u"remote-image-banner"_s);
    // The click grants permission in the context's state only. The analysis is worked out again
    // from it during settle(), which takes the banner away.
    QTest::mouseClick(banner.loadButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(context->state().perMessageAllowRemoteImages);
    EXPECT_FALSE(context->analysis()->showsRemoteImageBanner);

    // Same HTML under another uid, opened beneath the same context and banner. Only the change of
    // message can bring the banner back, so this shows that the permission is dropped with the
    // message it was given for.
    MailMessage next = message(inbox, 2);
    next.htmlBody = shown.htmlBody;
    open(next);
    settle();
    EXPECT_TRUE(context->analysis()->showsRemoteImageBanner) << "the permission was for the other message";
}

// Encodes a real 40 by 30 picture in memory, so the strip has bytes it can decode for a thumbnail.
// The format is named because a buffer has no file suffix to take it from.
QByteArray pngBytes() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Passing nullopt leaves both data and size unset, which stands for an attachment whose bytes have
// not been fetched. An empty QByteArray would still count as data, with size 0.
MailAttachment attached(std::string id, std::string name, std::string type, std::optional<QByteArray> data, bool isInline = false) {
    MailAttachment a{.id = std::move(id), .filename = std::move(name), .mimeType = std::move(type), .isInline = isInline};
    if (data) {
        a.data = Bytes(data->begin(), data->end());
        a.size = data->size();
    }
    return a;
}

TEST_F(ReaderRows, AttachmentRowsSplitImagesAndFiles) {
    MailMessage shown = message(inbox);
    shown.attachments = {attached("1", "photo.png", "image/png", pngBytes()),
                         attached("2", "later.png", "image/png", std::nullopt),
                         attached("3", "report.pdf", "application/pdf", QByteArray("%PDF-1.4")),
                         attached("4", "logo.png", "image/png", pngBytes(), true)};
    AttachmentStrip& strip = show<AttachmentStrip>(shown);
    EXPECT_TRUE(strip.countLabel()->isVisibleTo(window.get()));
    EXPECT_EQ(strip.countLabel()->text(), u"共 3 个附件"_s);
    EXPECT_EQ(strip.thumbnails().size(), 1u);
    EXPECT_EQ(strip.cards().size(), 2u) << "an image without its bytes is a file card";
    testing::saveReaderScreenshot(*window, u"attachment-rows"_s);

    // The only thumbnail belongs to attachment "1", so its click must put that id into the preview
    // state. The ASSERT stops the test before an empty optional is read.
    QTest::mouseClick(strip.thumbnails().front(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(context->state().previewingAttachment.has_value());
    EXPECT_EQ(context->state().previewingAttachment->id, "1");

    // The folder is chosen before the click, because the recording desktop answers the save's
    // folder question with it. The directory is deleted when the test ends.
    QTemporaryDir folder;
    desktop.folderChoice = folder.path();
    QTest::mouseClick(strip.saveAllButton(), Qt::LeftButton);
    // The notice may come after the click returns, hence the wait. It reports 2 saved although 3
    // are listed: photo.png and report.pdf have bytes, later.png has none.
    ASSERT_TRUE(waitUntil([&] { return areas->presentation.bannerNotice().has_value(); }));
    EXPECT_EQ(areas->presentation.bannerNotice()->message,
              u"已保存 2 个附件至「"_s + QFileInfo(folder.path()).fileName() + u"」"_s);

    // The same strip must follow the newly opened message. Its one PDF has bytes but is no image,
    // so it is a card and not a thumbnail.
    MailMessage single = message(inbox, 2);
    single.attachments = {attached("5", "only.pdf", "application/pdf", QByteArray("x"))};
    open(single);
    settle();
    EXPECT_FALSE(strip.countLabel()->isVisibleTo(window.get())) << "one attachment has no count row";
    EXPECT_EQ(strip.cards().size(), 1u);
    EXPECT_TRUE(strip.thumbnails().empty());
}

TEST_F(ReaderRows, ToggleRowShowsWhatHasSomethingToActOn) {
    // With only spaces as text, no snippet and no attachments, there is nothing to collapse or
    // translate, so the whole row hides.
    MailMessage blank = message(inbox);
    blank.textBody = "   ";
    blank.snippet = "";
    ReaderToggleRow& none = show<ReaderToggleRow>(blank);
    EXPECT_FALSE(none.isVisibleTo(window.get()));

    MailMessage quoted = message(inbox, 2);
    // The two lines starting with ">" are the quoted history that makes the collapse button
    // appear.
    quoted.textBody = "Thanks!\n\n> earlier line one\n> earlier line two\n";
    // Set on the areas themselves: lists that hold neither the message itself nor the rest of
    // the sender's mail, and a message shown without its account, no store read gives.
    areas->reader.setRelatedThreadMessages({message(inbox, 3)});
    // The lists hold 1 and 4 messages, all with different uids. The button's count of 4 is
    // therefore the size of this list, not the sum of 5.
    areas->reader.setRelatedCorrespondenceMessages({message(inbox, 4), message(inbox, 5), message(inbox, 6), message(inbox, 7)});
    areas->accounts.setAccounts({});
    areas->accounts.setAccountsById({});
    areas->reader.setSelectedMessageDetail(quoted);
    // build() takes what the reader holds now, whereas show() would open the message through the
    // store. It also replaces the window, which deletes the row behind `none`, so that reference
    // must not be used from here on.
    ReaderToggleRow& row = build<ReaderToggleRow>();
    ASSERT_TRUE(row.isVisibleTo(window.get()));
    EXPECT_TRUE(row.collapseButton()->isVisibleTo(window.get()));
    EXPECT_EQ(row.collapseButton()->text(), u"已折叠历史引用 · 展开全部"_s);
    EXPECT_EQ(row.threadButton()->text(), u"查看本次往来 (4)"_s);
    testing::saveReaderScreenshot(*window, u"toggle-row"_s);
    // Quoted history starts out collapsed, so the first click expands it and the label changes to
    // offer collapsing.
    QTest::mouseClick(row.collapseButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(context->state().collapseQuotedHistory);
    EXPECT_EQ(row.collapseButton()->text(), u"收起历史引用"_s);
    // Compared with its earlier value, so the check holds wherever the counter starts. It is read
    // straight from the navigation area, so no settle() is needed after the click.
    const auto before = areas->navigation.expandCorrespondenceTrigger();
    QTest::mouseClick(row.threadButton(), Qt::LeftButton);
    EXPECT_EQ(areas->navigation.expandCorrespondenceTrigger(), before + 1);

    // A detail still loading (from the server) no store read gives.
    areas->reader.setIsLoadingDetail(true);
    settle();
    EXPECT_FALSE(row.isVisibleTo(window.get())) << "no row while the body loads";
}

class TranslationRows : public testing::ReaderBarTest {
protected:
    // Hides the base open(), which is why that one is called by its qualified name. The window is
    // built by hand because row, panel and host must share one context. Each call replaces the
    // window, so state such as the request token starts afresh.
    void open(const std::string& text) {
        MailMessage shown = message(inbox);
        shown.textBody = text;
        ReaderBarTest::open(shown);
        window = std::make_unique<QWidget>();
        window->resize(900, 300);
        auto* layout = new QVBoxLayout(window.get());
        context = new ReaderContext(areas->areas(), std::nullopt, window.get());
        row = new ReaderToggleRow(*context, window.get());
        panel = new LatestReplyTranslationPanel(*context, window.get());
        // The host answers the panel's requests, as in the reader.
        new NativeLatestReplyTranslationHost(*context, window.get());
        layout->addWidget(row);
        layout->addWidget(panel);
        layout->addStretch(1);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    // Both widgets belong to the window, so the pointers hold only until the next open() or
    // TearDown().
    ReaderToggleRow* row = nullptr;
    LatestReplyTranslationPanel* panel = nullptr;
};

// The request token tells new translations from mere showing and hiding: it is 1 after the first
// click, 3 after two language switches, and still 3 once the panel has been hidden and shown
// again.
TEST_F(TranslationRows, EveryRequestGetsTheUnsupportedNoticeAndTheCopyButton) {
    open("这是一封关于下周会议安排的邮件 OK");
    EXPECT_FALSE(panel->isVisibleTo(window.get()));
    QTest::mouseClick(row->translateButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(context->state().translationTargetIsEnglish);
    EXPECT_EQ(context->state().translationRequestToken, 1);
    // The predicate calls settle() on every try, because the host's answer reaches the state and
    // the panel through the event loop and a refresh.
    ASSERT_TRUE(waitUntil([&] { settle(); return context->state().translationErrorText.has_value(); }));
    EXPECT_FALSE(context->state().isTranslatingLatest);
    EXPECT_TRUE(panel->isVisibleTo(window.get()));
    EXPECT_EQ(panel->titleLabel()->text(), u"最新回复译文（译为 English）"_s);
    EXPECT_EQ(panel->statusLabel()->text(), unsupportedTranslationText());
    EXPECT_FALSE(panel->copyTranslationButton()->isVisibleTo(window.get()));
    testing::saveReaderScreenshot(*window, u"translation-unsupported"_s);

    // This button copies the original reply, so it works even though no translation exists; the
    // one that copies the translation stays hidden.
    QTest::mouseClick(panel->copyReplyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), u"这是一封关于下周会议安排的邮件 OK"_s);
    EXPECT_EQ(areas->presentation.bannerNotice()->message, u"已复制 最新回复原文 到剪贴板"_s);

    // Settled after each click so that the switches count as two separate requests, taking the
    // token from 1 to 3.
    QTest::mouseClick(panel->switchLanguageButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(panel->switchLanguageButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(context->state().translationRequestToken, 3);
    EXPECT_TRUE(context->state().translationTargetIsEnglish) << "two switches return to the first target";
    ASSERT_TRUE(waitUntil([&] { settle(); return !context->state().isTranslatingLatest; }));

    EXPECT_EQ(row->translateButton()->text(), u"查看原文"_s);
    // While the panel is open this button offers the original text, so clicking it hides the panel
    // and a second click brings it back.
    QTest::mouseClick(row->translateButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(panel->isVisibleTo(window.get()));
    EXPECT_EQ(row->translateButton()->text(), u"查看最新回复译文"_s);
    QTest::mouseClick(row->translateButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(panel->isVisibleTo(window.get()));
    EXPECT_EQ(context->state().translationRequestToken, 3) << "showing the panel again translates nothing";

    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(context->state().showingTranslationPanel);
}

TEST_F(TranslationRows, TargetFollowsTheScriptOfTheReply) {
    // English is the target only for a Chinese reply. The last two cases mark the limit: ten
    // Chinese characters with 20 Latin letters still count as Chinese, with 21 they no longer do.
    // Kana alone does not count as Chinese either.
    const struct {
        std::string text;
        bool english;
    } cases[] = {
        {"Please review the attached draft.", false},
        {"ありがとうございます", false},
        {"一二三四五六七八九十" + std::string(20, 'a'), true},
        {"一二三四五六七八九十" + std::string(21, 'a'), false},
    };
    for (const auto& c : cases) {
        open(c.text);
        // Called directly instead of through the button. The target is checked without a settle(),
        // so it has to be set within the call itself.
        triggerLatestReplyTranslation(*context, QString::fromStdString(c.text));
        EXPECT_EQ(context->state().translationTargetIsEnglish, c.english) << c.text;
    }
    // A fresh context puts the token back to 0. The blank text passed in is what counts, not the
    // stored "x": the call must give up before it shows the panel or counts a request.
    open("x");
    triggerLatestReplyTranslation(*context, u" \n\t"_s);
    EXPECT_FALSE(context->state().showingTranslationPanel);
    EXPECT_EQ(context->state().translationRequestToken, 0);
}

} // namespace
} // namespace tessary
