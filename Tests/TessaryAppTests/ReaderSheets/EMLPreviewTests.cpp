// The preview of a local .eml file, opened the way the user opens one (the view model reads the
// file, the main window shows the sheet): header, invitation, attachments with saving, the body in
// its two forms, reply and forward, and the ways it goes away.
#include "ReaderSheetsTestSupport.h"

#include "Localization/MailDateFormatter.h"
#include "Platform/Files.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/MailWebView.h"
#include "Views/DesignSystem/MessageFileOperations.h"
#include "Views/DesignSystem/OneLineLabel.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/Reader/CalendarInviteCard.h"
#include "Views/Reader/EMLPreviewSheet.h"

#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextEdit>

#include <chrono>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// What the main window hands its preview.
EMLPreviewSheet::Areas previewAreas(MailViewModel& model) {
    // Tests that build a sheet without the main window use this as well, so that such a sheet
    // works on the same model whose banner, preferences and accounts they check.
    return EMLPreviewSheet::Areas{.accounts = model.accountsArea(),
                                  .preferences = model.preferences(),
                                  .presentation = model.presentation(),
                                  .windows = model.windows(),
                                  .desktop = model.desktop()};
}

QString fixture(const char* name) {
    return QStringLiteral(TESSARY_FIXTURES_DIR "/eml/preview/") + QLatin1String(name);
}

// Adds a main window, created on first use, and the means to open a fixture file through the view
// model. The helpers find the sheet's parts by object name, so renaming a part in the sheet breaks
// them. Some tests build an EMLPreviewSheet directly, where the message needs content that no file
// provides or the window does not matter.
class EMLPreviewTest : public ReaderSheetsTest {
protected:
    void SetUp() override {
        ReaderSheetsTest::SetUp();
        // The handoff is reached through a shared reference that the invitation test overwrites.
        // The copy allows TearDown to undo that for later tests.
        savedHandoff = MessageFiles::desktopHandoff();
    }
    void TearDown() override {
        // The window was built on the model, so it goes before the base class takes its own state
        // down.
        mainWindow.reset();
        // The functions installed by the invitation test include one that refers to a local
        // vector, which no longer exists at this point. They must not stay in place after the
        // test.
        MessageFiles::desktopHandoff() = savedHandoff;
        ReaderSheetsTest::TearDown();
    }

    MainWindow& showMainWindow() {
        started();
        mainWindow = std::make_unique<MainWindow>(*model);
        mainWindow->resize(1200, 800);
        mainWindow->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(mainWindow.get()));
        return *mainWindow;
    }
    // Opens the file as the user does and waits for its sheet.
    EMLPreviewSheet* preview(const char* name) {
        // The window is created once and then reused, so a second call in the same test opens its
        // file over the sheet already there. The replacement test depends on this.
        if (!mainWindow)
            showMainWindow();
        // The id of the current sheet is remembered so that the wait below cannot be satisfied by
        // the old sheet. With no sheet open it is empty, and any sheet whose message has an id
        // will do.
        const std::string before = mainWindow->emlPreview() ? mainWindow->emlPreview()->message().id : std::string();
        model->windows().openLocalEMLFile(fixture(name));
        EXPECT_TRUE(waitUntil([&] {
            EMLPreviewSheet* sheet = mainWindow->emlPreview();
            // The wait includes visibility, so this helper does not suit a locked application,
            // where the sheet exists but stays hidden. The lock test opens its second file through
            // the model for that reason.
            return sheet && sheet->isVisible() && sheet->message().id != before;
        }));
        return mainWindow->emlPreview();
    }
    static QString labelText(QWidget* root, const char* name) {
        auto* label = root->findChild<QLabel*>(QLatin1String(name));
        // A missing label gives a marker text, so that a comparison fails with a readable message
        // and an absent label is told apart from an empty one.
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QStringList chipNames(QWidget* sheet) {
        QStringList names;
        for (QWidget* chip : sheet->findChildren<QWidget*>(QStringLiteral("emlAttachmentChip")))
            names << labelText(chip, "emlAttachmentName");
        return names;
    }
    static QAbstractButton* saveButtonOf(QWidget* sheet, const QString& fileName) {
        // Chips share one object name, so they are told apart by the file name on their label. The
        // first match wins, and nullptr comes back if there is none.
        for (QWidget* chip : sheet->findChildren<QWidget*>(QStringLiteral("emlAttachmentChip")))
            if (labelText(chip, "emlAttachmentName") == fileName)
                return chip->findChild<QAbstractButton*>(QStringLiteral("emlAttachmentSave"));
        return nullptr;
    }
    std::optional<QString> bannerText() const {
        if (!model->presentation().bannerNotice())
            return std::nullopt;
        return model->presentation().bannerNotice()->message;
    }

    std::unique_ptr<MainWindow> mainWindow;
    MessageFiles::DesktopHandoff savedHandoff;
};

TEST_F(EMLPreviewTest, ShowsTheHeaderTheRegularAttachmentsAndTheHTMLBody) {
    EMLPreviewSheet* sheet = preview("html-attachments.eml");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), EMLPreviewSheet::kOpeningSize);
    EXPECT_EQ(sheet->minimumSize(), EMLPreviewSheet::kMinimumSize);
    EXPECT_EQ(sheetTitle(sheet), QStringLiteral("本地邮件预览 (.eml)"));
    EXPECT_EQ(labelText(sheet, "emlPreviewSubject"), QStringLiteral("Design review, round two"));
    EXPECT_EQ(labelText(sheet, "emlPreviewSenderName"), QStringLiteral("Mira Designer"));
    EXPECT_EQ(labelText(sheet, "emlPreviewSenderAddress"), QStringLiteral("<mira@studio.example>"));
    auto* recipients = sheet->findChild<OneLineLabel*>(QStringLiteral("emlPreviewRecipients"));
    ASSERT_NE(recipients, nullptr);
    // The label may shorten what it displays, so its full text is compared. There are two
    // recipients here: the comma belongs to the name "Ops, Team", and the names are joined by "、".
    EXPECT_EQ(recipients->fullText(), QStringLiteral("收件人：Lin Wei、Ops, Team"));
    EXPECT_EQ(labelText(sheet, "emlPreviewDate"), MailDateFormatter::fullDateTime(sheet->message().date));
    // The inline logo is part of the body, not offered for saving.
    EXPECT_EQ(chipNames(sheet), (QStringList{QStringLiteral("mock-ups.pdf"), QStringLiteral("notes.txt")}));
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("emlPreviewInvite")), nullptr);

    MailWebView* web = sheet->webView();
    ASSERT_NE(web, nullptr);
    // The sheet has one of two bodies. An HTML message gets the web view and no text widget, and
    // the test for messages without HTML checks the reverse.
    EXPECT_EQ(sheet->plainBody(), nullptr);
    EXPECT_EQ(web->htmlContent(), QString::fromStdString(*sheet->message().htmlBody));
    EXPECT_FALSE(web->collapseQuotedHistory());
    EXPECT_EQ(web->forceLightPaper(), std::nullopt);
    EXPECT_TRUE(web->allowRemoteImages());
    // The preferences change while the sheet is open, so the web view has to follow them live and
    // not just read them when it is created.
    model->preferences().setAutoLoadRemoteImages(false);
    model->preferences().setReaderFontScale(1.2);
    EXPECT_TRUE(waitUntil([&] { return !web->allowRemoteImages() && web->fontScale() == 1.2; }));

    EXPECT_TRUE(button(sheet, "emlPreviewReply")->isVisible());
    EXPECT_TRUE(button(sheet, "emlPreviewForward")->isVisible());
    // Loading the page can take far longer than a change to a widget, hence the long limit. The
    // pause after it lets the page be painted before the picture is taken.
    ASSERT_TRUE(waitUntil([&] { return web->pageLoads() > 0; }, 20000ms));
    spinFor(600ms);
    saveSheetScreenshot(*sheet, QStringLiteral("eml-html-zh-light"));
    QApplication::setPalette(ColorSchemeController::darkPalette());
    EXPECT_TRUE(waitUntil([&] { return web->colorScheme() == ColorScheme::dark; }));
    spinFor(600ms);
    saveSheetScreenshot(*sheet, QStringLiteral("eml-html-zh-dark"));

    // Escape closes it; the view model lets go of the previewed message.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil(
        [&] { return !model->presentation().previewingEMLMessage() && !mainWindow->emlPreview(); }));
}

TEST_F(EMLPreviewTest, SavesAnAttachmentWhereTheUserChoosesAndIgnoresOneWithoutData) {
    EMLPreviewSheet* sheet = preview("html-attachments.eml");
    ASSERT_NE(sheet, nullptr);
    QTemporaryDir folder;
    desktop.saveLocation = folder.filePath(QStringLiteral("review.pdf"));
    click(saveButtonOf(sheet, QStringLiteral("mock-ups.pdf")));
    ASSERT_TRUE(waitUntil([&] { return bannerText() == QStringLiteral("已保存附件「mock-ups.pdf」"); }));
    EXPECT_EQ(desktop.suggestedSaveNames, (std::vector<QString>{QStringLiteral("mock-ups.pdf")}));
    const auto written = files::readFile(desktop.saveLocation->toStdString());
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(written->starts_with("%PDF-1.4"));
    EXPECT_TRUE(sheet->isVisible());

    // An attachment whose content is not here: no panel, no banner.
    MailMessage withoutData = sheet->message();
    withoutData.id = "local-eml-nodata::0";
    // The attachment states a size of 5 but carries no data, so it is the missing content, not a
    // size of zero, that has to stop the save.
    withoutData.attachments = {MailAttachment{.id = "x", .filename = "missing.zip", .mimeType = "application/zip", .size = 5}};
    // The banner of the first save is removed, so that finding none at the end means the second
    // click produced none.
    model->presentation().dismissBanner();
    EMLPreviewSheet bare(withoutData, previewAreas(*model));
    bare.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare));
    click(saveButtonOf(&bare, QStringLiteral("missing.zip")));
    spinFor(100ms);
    // The one recorded name is still that of the first save, which shows that the save panel was
    // not opened a second time.
    EXPECT_EQ(desktop.suggestedSaveNames.size(), 1u);
    EXPECT_EQ(bannerText(), std::nullopt);
}

TEST_F(EMLPreviewTest, ReplyAndForwardCloseTheSheetAndOpenACompositionOfTheMessage) {
    struct Case {
        const char* button;
        QString subject;
    };
    for (const Case& c : {Case{"emlPreviewReply", QStringLiteral("Re: Design review, round two")},
                          Case{"emlPreviewForward", QStringLiteral("Fwd: Design review, round two")}}) {
        SCOPED_TRACE(c.button);
        // Composers recorded in the first round are removed, since otherwise the wait below would
        // succeed at once in the second round and the subject check could read the wrong one.
        desktop.openedComposers.clear();
        EMLPreviewSheet* sheet = preview("html-attachments.eml");
        ASSERT_NE(sheet, nullptr);
        click(button(sheet, c.button));
        EXPECT_TRUE(waitUntil(
            [&] { return !model->presentation().previewingEMLMessage() && !mainWindow->emlPreview(); }));
        ASSERT_TRUE(waitUntil([&] { return !desktop.openedComposers.empty(); }));
        EXPECT_EQ(desktop.openedComposers.back().initialSubject, c.subject);
    }
}

TEST_F(EMLPreviewTest, WithoutAnAccountOnlyTheTitleAndCloseRemain) {
    started();
    // This is a copy, so the account handed to deleteAccount stays valid while the model changes
    // its own list.
    const std::vector<MailAccount> accounts = model->accountsArea().accounts();
    MailMessage m = message(1, "Local file");
    EMLPreviewSheet sheet(m, previewAreas(*model));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(button(&sheet, "emlPreviewReply")->isVisible());
    // The only account removed, with its mail, as the settings remove it.
    ASSERT_EQ(accounts.size(), 1u);
    ASSERT_TRUE(finish([&] { return model->accountsArea().deleteAccount(accounts.front()); }));
    EXPECT_TRUE(waitUntil([&] { return !button(&sheet, "emlPreviewReply")->isVisible(); }));
    EXPECT_FALSE(button(&sheet, "emlPreviewForward")->isVisible());
    EXPECT_TRUE(button(&sheet, "sheetClose")->isVisible());
    click(button(&sheet, "sheetClose"));
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(EMLPreviewTest, WithoutHTMLTheTextOrTheSnippetShowsAtTheReaderTextSize) {
    started();
    struct Case {
        const char* name;
        std::optional<std::string> html;
        std::optional<std::string> text;
        QString shown;
    };
    // The choice falls through in order: HTML if it is not empty, then the text, then the snippet.
    // The first row has an empty HTML string, which must not produce a blank web view.
    const Case cases[] = {
        {"empty HTML counts as none", std::string(), std::string("The text body"), QStringLiteral("The text body")},
        {"no HTML", std::nullopt, std::string("Only text"), QStringLiteral("Only text")},
        {"neither body: the snippet", std::nullopt, std::nullopt, QStringLiteral("snippet of Subject")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage m = message(1, "Subject");
        m.htmlBody = c.html;
        m.textBody = c.text;
        // The round before leaves the scale at 1.3. Without this reset the next sheet would open
        // with larger text and fail the check against size 14.
        model->preferences().setReaderFontScale(1.0);
        EMLPreviewSheet sheet(m, previewAreas(*model));
        ASSERT_EQ(sheet.webView(), nullptr);
        ASSERT_NE(sheet.plainBody(), nullptr);
        EXPECT_EQ(sheet.plainBody()->toPlainText(), c.shown);
        EXPECT_TRUE(sheet.plainBody()->isReadOnly());
        EXPECT_DOUBLE_EQ(sheet.plainBody()->font().pointSizeF(), systemFont(14).pointSizeF());
        model->preferences().setReaderFontScale(1.3);
        // The scale applies to the base size: 14 * 1.3 = 18.2. Both sides go through systemFont,
        // so any conversion it makes to points affects them alike.
        EXPECT_TRUE(waitUntil([&] { return sheet.plainBody()->font().pointSizeF() == systemFont(14 * 1.3).pointSizeF(); }));
    }
}

TEST_F(EMLPreviewTest, AChineseInvitationShowsItsCardBetweenSenderAndAttachmentsAndImports) {
    EMLPreviewSheet* sheet = preview("cjk-invite.eml");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(labelText(sheet, "emlPreviewSubject"), QStringLiteral("关于下周产品发布会彩排的安排"));
    EXPECT_EQ(labelText(sheet, "emlPreviewSenderName"), QStringLiteral("王小明"));
    auto* card = sheet->findChild<CalendarInviteCard*>(QStringLiteral("emlPreviewInvite"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->invite().has_value());
    EXPECT_EQ(card->invite()->summary, "产品发布会彩排");
    auto* sender = sheet->findChild<QLabel*>(QStringLiteral("emlPreviewSenderName"));
    auto* strip = sheet->findChild<QWidget*>(QStringLiteral("emlPreviewAttachments"));
    ASSERT_NE(strip, nullptr);
    // The three widgets can have different parents, so their own y values are not comparable.
    // Mapping them to the sheet gives one common scale.
    const auto top = [&](QWidget* w) { return w->mapTo(sheet, QPoint(0, 0)).y(); };
    EXPECT_LT(top(sender), top(card));
    EXPECT_LT(top(card), top(strip));
    EXPECT_EQ(chipNames(sheet), QStringList{QStringLiteral("invite.ics")});
    ASSERT_NE(sheet->plainBody(), nullptr);
    EXPECT_TRUE(sheet->plainBody()->toPlainText().startsWith(QStringLiteral("各位好：")));
    spinFor(300ms);
    saveSheetScreenshot(*sheet, QStringLiteral("eml-cjk-invite-zh-light"));

    // The desktop has a calendar: the file is handed over and the banner names the event.
    std::vector<QUrl> handed;
    // The replacement names an application for text/calendar and none for other types, so asking
    // for a wrong type would look like a desktop without a calendar and the wait below would fail.
    MessageFiles::desktopHandoff().defaultApplication = [](const QString& type) {
        return type == QStringLiteral("text/calendar") ? QStringLiteral("calendar.desktop") : QString();
    };
    MessageFiles::desktopHandoff().open = [&handed](const QUrl& url) {
        // The URL is recorded instead of being opened, so no real program starts. Returning true
        // reports success, which is what the banner naming the event depends on.
        handed.push_back(url);
        return true;
    };
    click(card->importButton());
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 1; }));
    EXPECT_TRUE(handed.front().toLocalFile().endsWith(QStringLiteral(".ics")));
    ASSERT_TRUE(waitUntil([&] { return bannerText().has_value(); }));
    EXPECT_EQ(bannerText(), calendarInviteOpenedBanner("产品发布会彩排"));
    EXPECT_FALSE(model->presentation().bannerNotice()->isError);

    // Without a calendar application nothing is written or handed over, and the preview says nothing.
    model->presentation().dismissBanner();
    MessageFiles::desktopHandoff().defaultApplication = [](const QString&) { return QString(); };
    click(card->importButton());
    spinFor(300ms);
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_EQ(bannerText(), std::nullopt);

    L10n::shared().setPreference(AppLanguage::en);
    QApplication::setPalette(ColorSchemeController::darkPalette());
    EXPECT_TRUE(waitUntil([&] { return labelText(sheet, "emlPreviewDate") == MailDateFormatter::fullDateTime(
                                                                                sheet->message().date, ResolvedLanguage::english); }));
    // The sheet's own texts are shown as written.
    EXPECT_EQ(sheetTitle(sheet), QStringLiteral("本地邮件预览 (.eml)"));
    spinFor(300ms);
    saveSheetScreenshot(*sheet, QStringLiteral("eml-cjk-invite-en-dark"));
}

TEST_F(EMLPreviewTest, ANestedMessageIsAnAttachmentAndAnotherFileReplacesThePreview) {
    EMLPreviewSheet* first = preview("html-attachments.eml");
    ASSERT_NE(first, nullptr);
    // The guarded pointer becomes null if the old sheet is deleted, so the wait below works
    // whether the sheet is destroyed or just hidden.
    QPointer<EMLPreviewSheet> watched(first);
    EMLPreviewSheet* nested = preview("nested-message.eml");
    ASSERT_NE(nested, nullptr);
    EXPECT_NE(nested, first);
    EXPECT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }));
    // The replaced sheet did not end the preview: the new message is still held.
    ASSERT_TRUE(model->presentation().previewingEMLMessage().has_value());
    EXPECT_EQ(model->presentation().previewingEMLMessage()->id, nested->message().id);
    EXPECT_EQ(labelText(nested, "emlPreviewSubject"), QStringLiteral("Fwd: Invoice 2025-118"));
    // The enclosed message is listed as a single file named after its subject, and its own
    // contents add no further chips.
    EXPECT_EQ(chipNames(nested), QStringList{QStringLiteral("Invoice 2025-118.eml")});
    // No To header: no recipients line.
    EXPECT_EQ(nested->findChild<QLabel*>(QStringLiteral("emlPreviewRecipients")), nullptr);
}

TEST_F(EMLPreviewTest, ThePrivacyLockHidesThePreviewUntilItLifts) {
    EMLPreviewSheet* sheet = preview("html-attachments.eml");
    ASSERT_NE(sheet, nullptr);
    model->lock().lockNow();
    EXPECT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
    // Hidden, not dismissed: the preview is still held.
    EXPECT_TRUE(model->presentation().previewingEMLMessage().has_value());
    // The same sheet object survives the lock, so unlocking can show it again without reading the
    // file a second time.
    EXPECT_EQ(mainWindow->emlPreview(), sheet);
    ASSERT_TRUE(finish([&] { return model->lock().unlock(); }));
    EXPECT_FALSE(model->lock().isLocked());
    EXPECT_TRUE(waitUntil([&] { return sheet->isVisible(); }));

    // A file opened while locked shows only once the lock lifts.
    model->lock().lockNow();
    model->windows().openLocalEMLFile(fixture("nested-message.eml"));
    // The wait is for a different sheet object and leaves visibility out, because under the lock
    // the new sheet has to exist and still be hidden.
    ASSERT_TRUE(waitUntil([&] { return mainWindow->emlPreview() && mainWindow->emlPreview() != sheet; }));
    EMLPreviewSheet* nested = mainWindow->emlPreview();
    // The pause gives a sheet that ignores the lock time to appear before the check that it is
    // hidden.
    spinFor(100ms);
    EXPECT_FALSE(nested->isVisible());
    ASSERT_TRUE(finish([&] { return model->lock().unlock(); }));
    EXPECT_TRUE(waitUntil([&] { return nested->isVisible(); }));
}

} // namespace
} // namespace tessary::testing
