// Image thumbnails, file cards and the image lightbox in the reader pane, driven with clicks and
// the pointer, against the real desktop hand-over for opened files.
#include "PanelsTestSupport.h"

#include "../ReaderFiles/CapturingDesktop.h"
#include "MailViewModelProbe.h"
#include "Views/Reader/AttachmentStrip.h"
#include "Views/Reader/ImageAttachmentLightboxSheet.h"

#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

namespace tessary::testing {
namespace {

using namespace Qt::StringLiterals;

// Builds messages with hand-made attachments, opens them in a reader pane and checks what the
// strip makes of each: a thumbnail when the bytes decode as a picture, a card otherwise. Clicks
// then lead from those widgets to a saved file, to the desktop's default application or to the
// lightbox. The outcome is read back from the banner notice, the disk, the clipboard and the
// pane's previewingAttachment state. The helpers and tests share the fixture's seed, model and
// desktop. Decoding, fades and hand-overs can end later than the call that starts them, so the
// tests wait for a condition before they check it.
class AttachmentPanels : public PanelsTest {
protected:
    AttachmentStrip& strip(ReaderPaneView& pane) {
        auto* found = pane.findChild<AttachmentStrip*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // The message is built first because its id is what every attachment has to point back to. The
    // list comes by value, so the ids can be written into it before it is moved into the message.
    // hasAttachments is a field of its own that this code has to set beside the list.
    MailMessage withAttachments(std::uint32_t uid, std::vector<MailAttachment> attachments) {
        MailMessage m = message(uid, "Photos from the trip");
        for (MailAttachment& a : attachments) a.messageId = m.id;
        m.attachments = std::move(attachments);
        m.hasAttachments = true;
        return m;
    }
    // Takes any range of pointers to widgets that offer attachment(), which lets thumbnails and
    // cards share it. The order of the range is kept, so comparing the result with a list of names
    // checks the order as well as the content.
    static std::vector<std::string> names(const auto& widgets) {
        std::vector<std::string> result;
        for (const auto* w : widgets) result.push_back(w->attachment().filename);
        return result;
    }
};

TEST_F(AttachmentPanels, ImagesThatDoNotDecodeBecomeCardsInTheirPlace) {
    // Only a1 and a6 hold pictures that decode. The other four cover different ways to end as a
    // card: damaged bytes under an image type, small (a2) and large (a5), a type that is no image
    // (a3), and text under an image type (a4). Taking a1 and a6 out of the row leaves a2, a3, a4,
    // a5, the card order expected below.
    const MailMessage shown = withAttachments(
        1, {attachment("a1", "beach.png", "image/png", pngBytes({40, 30})),
            attachment("a2", "broken.png", "image/png", brokenPngBytes()),
            attachment("a3", "notes.txt", "text/plain", QByteArray("hello")),
            attachment("a4", "camera.heic", "image/heic", QByteArray("not an image at all")),
            attachment("a5", "big-broken.png", "image/png", brokenPngBytes(400 * 1024)),
            attachment("a6", "big.png", "image/png", noisyPngBytes({400, 300}))});
    // Guards the test data: the noisy picture has to stay above 262144 bytes. If it compressed
    // better and fell below that, the test would still pass but no longer cover the decoding named
    // in the message.
    ASSERT_GT(shown.attachments[5].data->size(), 256u * 1024) << "decoded off the GUI thread";
    ReaderPaneView& pane = open({shown});
    select(pane, shown.id);
    AttachmentStrip& s = strip(pane);
    // Decoding may still be running when select() returns, and until it ends the split into
    // thumbnails and cards is not final.
    ASSERT_TRUE(waitUntil([&] { return !s.isDecoding(); }));

    EXPECT_EQ(names(s.thumbnails()), (std::vector<std::string>{"beach.png", "big.png"}));
    EXPECT_EQ(names(s.cards()),
              (std::vector<std::string>{"broken.png", "notes.txt", "camera.heic", "big-broken.png"}))
        << "every attachment shows, in the message's order";
    for (ImageAttachmentThumb* thumb : s.thumbnails()) EXPECT_FALSE(thumb->image().isNull());
    // The count takes both kinds together: 2 thumbnails and 4 cards give 6.
    EXPECT_EQ(s.countLabel()->text(), u"共 6 个附件"_s);
    spinFor(std::chrono::milliseconds(300));
    savePanelScreenshot(*pane.window(), u"attachments-light-zh"_s);

    // The second message is shown by the same strip, so the checks below also prove that the
    // thumbnails of the first one are gone after the change of selection. It has to be stored
    // before select() can name it by id.
    const MailMessage onlyBroken = withAttachments(2, {attachment("b1", "broken.png", "image/png", brokenPngBytes())});
    seed->upsertMessages({onlyBroken});
    select(pane, onlyBroken.id);
    EXPECT_TRUE(s.thumbnails().empty());
    ASSERT_EQ(s.cards().size(), 1u);
    // isVisibleTo() asks whether anything between the card and the window hides it, so the answer
    // does not hang on the window itself being on screen.
    EXPECT_TRUE(waitUntil([&] { return s.cards().front()->isVisibleTo(pane.window()); }))
        << "no gap where the picture would be";
}

TEST_F(AttachmentPanels, AnImageWhoseBytesArriveTurnsFromCardIntoThumbnail) {
    // std::nullopt means that the name and type are known but the bytes are not there yet, which
    // is different from bytes that fail to decode.
    MailMessage shown = withAttachments(1, {attachment("a1", "beach.png", "image/png", std::nullopt)});
    ReaderPaneView& pane = open({shown});
    select(pane, shown.id);
    EXPECT_EQ(names(strip(pane).cards()), std::vector<std::string>{"beach.png"});
    EXPECT_TRUE(strip(pane).thumbnails().empty());

    const QByteArray png = pngBytes({40, 30});
    // Only the data changes; the id and the name stay, so the thumbnail that appears stands for
    // the same attachment as the card that goes.
    shown.attachments[0].data = Bytes(png.begin(), png.end());
    // The bytes a server load brings into the open message: no intent brings them without a server.
    MailViewModelProbe::setSelectedMessageDetail(*model, shown);
    ASSERT_TRUE(waitUntil([&] { return strip(pane).thumbnails().size() == 1; }));
    EXPECT_TRUE(strip(pane).cards().empty());
}

TEST_F(AttachmentPanels, ThumbnailOffersSavingOnlyUnderThePointerAndPreviewsOnClick) {
    const MailMessage shown = withAttachments(1, {attachment("a1", "beach.png", "image/png", pngBytes({40, 30}))});
    ReaderPaneView& pane = open({shown});
    select(pane, shown.id);
    ASSERT_EQ(strip(pane).thumbnails().size(), 1u);
    ImageAttachmentThumb* thumb = strip(pane).thumbnails().front();
    EXPECT_EQ(thumb->size(), QSize(148, 102));
    EXPECT_EQ(thumb->toolTip(), u"点击大图预览「beach.png」"_s);
    // The save button exists from the start and is merely hidden, so saveButton() can be asked for
    // before the pointer has ever been over the thumbnail.
    EXPECT_FALSE(thumb->saveButton()->isVisible());

    hover(thumb, true);
    EXPECT_TRUE(thumb->isHovered());
    ASSERT_TRUE(thumb->saveButton()->isVisible());
    EXPECT_EQ(thumb->saveButton()->toolTip(), u"直接保存图片到本地"_s);
    QTemporaryDir folder;
    // Must be set before the click, since the save writes to this path and nothing in the test
    // answers a dialog. QTemporaryDir removes the folder with the saved file when the test ends.
    desktop.saveLocation = folder.filePath(u"beach.png"_s);
    click(thumb->saveButton());
    // An ASSERT, because the next line dereferences the optional notice.
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
    EXPECT_EQ(model->presentation().bannerNotice()->message, u"已保存附件「beach.png」"_s);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(u"beach.png"_s)));
    // The button belongs to the thumbnail, which itself opens the lightbox on a click. This state
    // would be set if one click counted for both.
    EXPECT_FALSE(pane.context().state().previewingAttachment.has_value()) << "saving opens no lightbox";
    hover(thumb, false);
    EXPECT_FALSE(thumb->isHovered());
    // The hover flag drops at once while the button stays visible until its fade is over, so only
    // the second needs a wait.
    EXPECT_TRUE(waitUntil([&] { return !thumb->saveButton()->isVisible(); })) << "the button fades away";

    click(thumb);
    ASSERT_TRUE(waitUntil([&] { return pane.lightbox() != nullptr; }));
    EXPECT_EQ(pane.context().state().previewingAttachment->id, "a1");
}

TEST_F(AttachmentPanels, CardOpensOnClickAndSavesFromItsButtonAndMenu) {
    // Has to exist before the first click on the card, so that every file handed over during the
    // test is counted.
    CapturingDesktop handedTo;
    const std::string longName = "Quarterly report for the regional sales meeting with all appendices.pdf";
    const MailMessage shown = withAttachments(1, {attachment("a1", longName, "application/pdf", QByteArray("%PDF-1.4 x"))});
    ReaderPaneView& pane = open({shown});
    select(pane, shown.id);
    ASSERT_EQ(strip(pane).cards().size(), 1u);
    AttachmentCardButton* card = strip(pane).cards().front();
    EXPECT_EQ(card->toolTip(), u"点击直接预览打开，右侧按钮或右键另存为本地"_s);
    EXPECT_EQ(card->saveButton()->toolTip(), u"另存为本地文件"_s);
    // Two checks are needed for a cut name: it differs from the full one, and it ends in the
    // ellipsis. The full name is still used for the banner and for the file handed over further
    // down.
    EXPECT_NE(card->shownName(), QString::fromStdString(longName));
    EXPECT_TRUE(card->shownName().endsWith(u'…')) << "a long name is cut to one line";

    QTemporaryDir folder;
    desktop.saveLocation = folder.filePath(u"report.pdf"_s);
    click(card->saveButton());
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
    EXPECT_EQ(model->presentation().bannerNotice()->message,
              u"已保存附件「"_s + QString::fromStdString(longName) + u"」"_s);
    EXPECT_TRUE(handedTo.handedOver().isEmpty()) << "the save button opens nothing";

    // A click anywhere else on the card takes the other path: the file goes to the default
    // application. Only the end of the path is compared, as the folder is not the test's to
    // choose.
    click(card);
    ASSERT_TRUE(handedTo.waitForHandOvers(1));
    EXPECT_TRUE(handedTo.handedOver().front().endsWith(QString::fromStdString(longName)));

    // Made without a parent, the menu belongs to the caller, and the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(card->makeContextMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), u"用默认应用打开"_s);
    EXPECT_EQ(menu->actions()[1]->text(), u"另存为…"_s);
    // The save button above has already gone through a save, so the test looks for one more
    // request than before and not for a fixed number.
    const std::size_t asked = desktop.suggestedSaveNames.size();
    menu->actions()[1]->trigger();
    EXPECT_TRUE(waitUntil([&] { return desktop.suggestedSaveNames.size() == asked + 1; }));
    menu->actions()[0]->trigger();
    // The second hand-over in total: the first came from the click on the card, this one from the
    // menu.
    EXPECT_TRUE(handedTo.waitForHandOvers(2));

    // The menu takes its texts when it is built, so a new one is made after the language has
    // changed.
    L10n::shared().setPreference(AppLanguage::en);
    std::unique_ptr<QMenu> english(card->makeContextMenu(nullptr));
    EXPECT_EQ(english->actions()[0]->text(), u"Open with Default App"_s);
    EXPECT_EQ(english->actions()[1]->text(), u"Save As…"_s);
}

TEST_F(AttachmentPanels, LightboxShowsThePictureFittedAndKeepsOpenForCopyAndSave) {
    // An id of its own: an attachment's id names its bytes (the program gives each a new UUID), and
    // the decoded pictures are kept by it for the whole process.
    const MailMessage shown = withAttachments(
        1, {attachment("wide-a1", "wide-panorama-of-the-harbour-at-dusk-taken-from-the-old-lighthouse.png", "image/png",
                       pngBytes({400, 100}, QColor(40, 120, 200)))});
    // The window is larger than the sheet's 760 by 560.
    ReaderPaneView& pane = open({shown}, {1100, 820});
    select(pane, shown.id);
    ASSERT_EQ(strip(pane).thumbnails().size(), 1u);
    click(strip(pane).thumbnails().front());
    ASSERT_TRUE(waitUntil([&] { return pane.lightbox() && pane.lightbox()->isVisible(); }));
    ImageAttachmentLightboxSheet* sheet = pane.lightbox();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->size(), QSize(760, 560));
    EXPECT_EQ(sheet->sizeLabel()->text(), QString::fromStdString(shown.attachments[0].formattedSize()));
    EXPECT_EQ(sheet->copyButton()->text(), u"复制图片"_s);
    EXPECT_EQ(sheet->saveButton()->text(), u"保存到本地"_s);
    EXPECT_TRUE(sheet->closeButton()->geometry().right() < sheet->width()) << "a long name leaves the buttons in";
    // The picture's rectangle means something only once decoding has ended, so this wait comes
    // before every check on it.
    ASSERT_TRUE(waitUntil([&] { return sheet->isImageSettled(); }));
    const QRectF picture = sheet->pictureRect();
    // The source is 400 by 100, a ratio of 4; a picture drawn 720 wide, for example, has to be 180
    // high. The tolerances here and for the margin of 20 allow for fractions of a pixel.
    EXPECT_NEAR(picture.width() / picture.height(), 4.0, 0.01) << "proportions kept";
    EXPECT_GT(picture.width(), 400) << "a small picture is scaled up to the area";
    EXPECT_GE(picture.left(), 20 - 0.5);
    savePanelScreenshot(*sheet, u"lightbox-light-zh"_s);

    // Emptied first, so that an image left by something else cannot satisfy the check after the
    // click.
    QGuiApplication::clipboard()->clear();
    click(sheet->copyButton());
    // The copy has the size of the source and not that of the enlarged picture on the sheet.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(400, 100));
    // Checked without a wait: copying has to post its notice before the click returns.
    ASSERT_TRUE(model->presentation().bannerNotice().has_value());
    EXPECT_EQ(model->presentation().bannerNotice()->message,
              u"已复制图片「"_s + QString::fromStdString(shown.attachments[0].filename) + u"」"_s);
    QTemporaryDir folder;
    desktop.saveLocation = folder.filePath(u"pano.png"_s);
    click(sheet->saveButton());
    // Waits for the file and not for the banner, because the notice from copying is already there
    // and would end such a wait too early.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(folder.filePath(u"pano.png"_s)); }));
    EXPECT_EQ(pane.lightbox(), sheet) << "copy and save leave the sheet open";
    EXPECT_TRUE(sheet->isVisible());

    QTest::keyClick(sheet, Qt::Key_Escape);
    // From here on the old sheet pointer must not be used; the second round asks the pane for its
    // lightbox again.
    ASSERT_TRUE(waitUntil([&] { return pane.lightbox() == nullptr; }));
    EXPECT_FALSE(pane.context().state().previewingAttachment.has_value()) << "dismissing clears the preview";

    // Opens the same picture once more to try the other way out, the close button, which has to
    // clear the state just as Escape does.
    click(strip(pane).thumbnails().front());
    ASSERT_TRUE(waitUntil([&] { return pane.lightbox() != nullptr; }));
    click(pane.lightbox()->closeButton());
    ASSERT_TRUE(waitUntil([&] { return pane.lightbox() == nullptr; }));
    EXPECT_FALSE(pane.context().state().previewingAttachment.has_value());
}

TEST_F(AttachmentPanels, LightboxOfDataThatIsNoImageShowsTheBackdropAndCopiesNothing) {
    // The message has no attachments at all. The preview is put straight into the pane's state,
    // because the strip would show such data as a card, which opens no lightbox.
    const MailMessage shown = message(1, "Scan");
    ReaderPaneView& pane = open({shown});
    select(pane, shown.id);
    const MailAttachment broken = attachment("x1", "scan.png", "image/png", brokenPngBytes());
    const MailAttachment missing = attachment("x2", "later.png", "image/png", std::nullopt);
    for (const MailAttachment& a : {broken, missing}) {
        pane.context().updateState([&](ReaderViewState& s) { s.previewingAttachment = a; });
        // Compares the id as well, since the sheet is not closed between the rounds: in the second
        // one lightbox() is already set and may still show the first attachment.
        ASSERT_TRUE(waitUntil([&] { return pane.lightbox() && pane.lightbox()->attachment().id == a.id; }));
        ImageAttachmentLightboxSheet* sheet = pane.lightbox();
        // Settled also covers the case where no picture came out, otherwise this wait would run
        // out for both attachments.
        ASSERT_TRUE(waitUntil([&] { return sheet->isImageSettled(); }));
        EXPECT_TRUE(sheet->image().isNull());
        EXPECT_TRUE(sheet->pictureRect().isEmpty());
        EXPECT_EQ(sheet->nameLabel()->text(), QString::fromStdString(a.filename));
        // A known text on the clipboard shows that the click left it alone; an empty clipboard
        // could not tell that from one that had been cleared.
        QGuiApplication::clipboard()->setText(u"kept"_s);
        click(sheet->copyButton());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"kept"_s);
        EXPECT_FALSE(model->presentation().bannerNotice().has_value());
    }
    QTest::keyClick(pane.lightbox(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return pane.lightbox() == nullptr; }));
}

TEST_F(AttachmentPanels, Screenshots) {
    // A wide and a tall picture, short and long names and three kinds of files, so that one
    // screenshot shows how the strip treats them side by side.
    const MailMessage shown = withAttachments(
        1, {attachment("a1", "beach.png", "image/png", pngBytes({300, 200}, QColor(230, 160, 60))),
            attachment("a2", "harbour-at-dusk-from-the-old-lighthouse.png", "image/png",
                       pngBytes({200, 300}, QColor(40, 110, 190))),
            attachment("a3", "预算表-2027.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                       QByteArray(2048, 'x')),
            attachment("a4", "Quarterly report for the regional sales meeting.pdf", "application/pdf",
                       QByteArray(180000, 'x')),
            attachment("a5", "archive.bin", "application/octet-stream", QByteArray(10, 'x'))});
    ReaderPaneView& pane = open({shown}, {1100, 760});
    select(pane, shown.id);
    for (const auto& [dark, language, name] :
         {std::tuple{false, AppLanguage::zhHans, "light-zh"}, std::tuple{true, AppLanguage::zhHans, "dark-zh"},
          std::tuple{false, AppLanguage::en, "light-en"}, std::tuple{true, AppLanguage::en, "dark-en"}}) {
        // Theme and language are switched with the pane open, so the pictures also show whether
        // the existing widgets follow the change. The pause below gives them time to do so.
        useDark(dark);
        L10n::shared().setPreference(language);
        ASSERT_TRUE(waitUntil([&] { return !strip(pane).isDecoding(); }));
        spinFor(std::chrono::milliseconds(300));
        // Both are hovered at the same time, which a single pointer could not do, to get both
        // highlights into one picture.
        hover(strip(pane).cards().front(), true);
        hover(strip(pane).thumbnails().front(), true);
        spinFor(std::chrono::milliseconds(300));
        savePanelScreenshot(*pane.window(), u"strip-"_s + QLatin1String(name));
        // Taken back before the lightbox opens, so that the next round starts without a highlight.
        hover(strip(pane).cards().front(), false);
        hover(strip(pane).thumbnails().front(), false);
        click(strip(pane).thumbnails().front());
        ASSERT_TRUE(waitUntil([&] { return pane.lightbox() && pane.lightbox()->isImageSettled(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.lightbox()));
        spinFor(std::chrono::milliseconds(300));
        savePanelScreenshot(*pane.lightbox(), u"lightbox-"_s + QLatin1String(name));
        QTest::keyClick(pane.lightbox(), Qt::Key_Escape);
        // The sheet has to be gone before the next round, or its wait for a settled lightbox would
        // be met by this one.
        ASSERT_TRUE(waitUntil([&] { return pane.lightbox() == nullptr; }));
    }
}

} // namespace
} // namespace tessary::testing
