// The attachment centre over a store a real sync filled: grouping by content, the category after
// the 300 limit, the header's totals per account, the debounced search, the empty states, opening
// and saving through the reader's file operations with the centre's own banners, and the way to
// the message list and back.
#include "AttachmentCenterFixture.h"

#include "../ReaderFiles/CapturingDesktop.h"

#include "Platform/Files.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <map>
#include <sys/stat.h>

namespace tessary::testing {
namespace {

// Checks the attachment page by what a user sees and clicks. Most tests start from the same five
// messages, delivered to a rig user and synced before the page opens, because the page lists what
// the store has cached. Clicks are aimed through the row geometry, and row numbers come from the
// current entries, so they go stale when a group unfolds. Loading is asynchronous: tests wait on
// the page's running count of finished loads, which has to be read before the action that starts
// the next load.
const std::string kReportA = distinctBytes(1, 20000, "%PDF-1.4\n");
// Same size and same signature as kReportA; only the seed differs. Grouping by name, size or
// leading bytes would wrongly join the two, so this pair proves that the whole content counts.
const std::string kReportB = distinctBytes(2, 20000, "%PDF-1.4\n");
const std::string kPhoto = distinctBytes(3, 12000, "\x89PNG\r\n\x1a\n");
const std::string kNotes = distinctBytes(4, 5000, "PK\x03\x04");

// Five messages of one inbox, oldest first: one report twice with the same bytes, a report of the
// same name with other bytes, one photo twice, an archive, and two empty files that never group.
std::vector<std::string> groupingMessages() {
    // The counts used throughout come from here: 1 + 1 + 2 + 2 + 2 = 8 attachments. Grouped by
    // content they make 6 entries: kReportA twice, kPhoto twice, and kReportB, kNotes and the two
    // empty files on their own. Adding an attachment or changing a date shifts the expected
    // numbers and row order in many tests.
    return {
        messageWithAttachments("Quarterly report", "Alice <alice@example.com>", "Mon, 5 Jan 2026 09:00:00 +0000",
                               {{"report.pdf", "application/pdf", kReportA}}),
        messageWithAttachments("Fwd: Quarterly report", "Bob <bob@example.com>", "Tue, 6 Jan 2026 09:00:00 +0000",
                               {{"report.pdf", "application/pdf", kReportA}}),
        messageWithAttachments("Revised report", "Carol <carol@example.com>", "Wed, 7 Jan 2026 09:00:00 +0000",
                               {{"report.pdf", "application/pdf", kReportB}, {"empty.txt", "text/plain", ""}}),
        messageWithAttachments("Holiday photos", "Dan <dan@example.com>", "Thu, 8 Jan 2026 09:00:00 +0000",
                               {{"beach.png", "image/png", kPhoto}, {"empty.txt", "text/plain", ""}}),
        messageWithAttachments("Re: Holiday photos", "erin@example.com", "Fri, 9 Jan 2026 09:00:00 +0000",
                               {{"beach.png", "image/png", kPhoto}, {"notes.zip", "application/zip", kNotes}}),
    };
}

// The suite's tests run side by side: each fills a rig user of its own.
std::string userOfThisTest() {
    // Keyed by the bare test name, so renaming a test means renaming its key here. Two tests
    // sharing a user could expunge each other's mail while running. Users named directly in a
    // test, such as u128, u129 and u150, are taken too.
    static const std::map<std::string, std::string> users = {
        {"IdenticalBytesAreGroupedAndTheSameNameWithOtherBytesStaysApart", "u73"},
        {"ACopyLineOpensItsOwnMessage", "u74"},
        {"TheHeaderTotalCountsTheChosenAccountLikeItsUnfilteredCatalogue", "u75"},
        {"OneAccountShowsNoPickerAndNoDismissActionNoCloseButton", "u76"},
        {"TypingLoadsOnceAfterThePauseAndFiltersByNameSubjectOrSender", "u77"},
        {"SavingUsesTheCentresWordingAndCancellingSaysNothing", "u78"},
        {"OpeningHandsAPrivateCopyToTheDesktopAndAnEmptyFileCannotBeRead", "u79"},
        {"SearchingMailLeavesForTheListAndTheRememberedFilterComesBack", "u80"},
        {"ScreenshotsLightAndDark", "u127"},
        {"SwitchingTheLanguageRewritesTheHeaderChipsAndRowsAtOnce", "u19"},
        {"ThePointerOverARowTintsItsBorderAndTheJumpCircleOnly", "u105"},
        {"AChipChosenWhileASearchIsPendingLoadsNowAndAgainAfterThePause", "u40"},
    };
    // GoogleTest knows the running test while SetUp executes, so the lookup already works there.
    const auto found = users.find(::testing::UnitTest::GetInstance()->current_test_info()->name());
    EXPECT_NE(found, users.end()) << "give the test a rig user of its own";
    // A missing entry has already failed the test above; the fallback merely avoids reading
    // through the end iterator.
    return found == users.end() ? std::string("u127") : found->second;
}

// Gives each test the five messages, synced and with bodies fetched, before its own body runs.
// Tests open the page themselves, since some first change the language, the palette or the
// accounts.
class AttachmentCenterGrouping : public AttachmentCenterTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the next lines already use the store, the vault and
        // the engine.
        AttachmentCenterTest::SetUp();
        // mailbox() also expunges what an earlier run left for this user; without that the exact
        // counts would grow from run to run.
        account = mailbox(userOfThisTest(), "Work");
        deliver(account, groupingMessages());
        syncWithBodies(account);
    }
    MailAccount account;
};

// Follows one group through its states: folded, unfolded, reloaded, and with grouping switched
// off.
TEST_F(AttachmentCenterGrouping, IdenticalBytesAreGroupedAndTheSameNameWithOtherBytesStaysApart) {
    AttachmentCenterView& shown = open();
    ASSERT_EQ(shown.items().size(), 8u);

    // Group sizes by their primary's message; the groups follow their newest copy.
    std::vector<std::pair<std::string, int>> groups;
    // Name and subject together make a unique key, as both report.pdf and empty.txt occur under
    // several subjects. The map built below would silently drop entries whose keys were equal.
    for (const AttachmentCatalogEntry& entry : entries())
        groups.emplace_back(entry.item.filename + " @ " + entry.item.messageSubject, entry.duplicateCount);
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(groups.front(), std::make_pair(std::string("beach.png @ Re: Holiday photos"), 2));
    std::map<std::string, int> bySource(groups.begin(), groups.end());
    EXPECT_EQ(bySource["report.pdf @ Fwd: Quarterly report"], 2);
    EXPECT_EQ(bySource["report.pdf @ Revised report"], 1); // same name, other bytes
    EXPECT_EQ(bySource["notes.zip @ Re: Holiday photos"], 1);
    EXPECT_EQ(bySource["empty.txt @ Holiday photos"], 1); // empty files never group
    EXPECT_EQ(bySource["empty.txt @ Revised report"], 1);
    // The older copy is folded into its group, so it has no entry of its own until the group is
    // opened.
    EXPECT_FALSE(bySource.contains("report.pdf @ Quarterly report"));
    const int revised = rowOf("report.pdf", "Revised report");
    const int forwarded = rowOf("report.pdf", "Fwd: Quarterly report");
    // Groups are ordered by their newest copy: beach.png from 9 January, then the revised report
    // from the 7th, then the forwarded one from the 6th.
    EXPECT_LT(rowOf("beach.png", "Re: Holiday photos"), revised);
    EXPECT_LT(revised, forwarded); // the newer copy leads its group
    // A single attachment has an empty badge area, so there is nothing to click to unfold it.
    EXPECT_TRUE(attachmentCatalogRowGeometry(entries()[revised], entryRect(revised)).groupBadge.isEmpty());

    // Unfolding lists every copy, the primary first, each with its own way to its message.
    clickEntry(forwarded, &AttachmentCatalogRowGeometry::groupBadge);
    // Six entries plus two copy lines make 8. The group's own row stays in place, so its copies
    // are at forwarded + 1 and forwarded + 2.
    ASSERT_EQ(entries().size(), 8u);
    EXPECT_TRUE(entries()[forwarded].isGroupExpanded);
    EXPECT_EQ(entries()[forwarded + 1].kind, AttachmentCatalogEntry::Kind::copy);
    EXPECT_EQ(entries()[forwarded + 1].item.messageSubject, "Fwd: Quarterly report");
    EXPECT_EQ(entries()[forwarded + 2].item.messageSubject, "Quarterly report");
    // Unfolded groups are remembered by the hex SHA-256 of their content, not by row, which is how
    // the state can outlive the reload below.
    EXPECT_TRUE(shown.expandedFingerprints().contains(crypto::hexEncoded(crypto::sha256(kReportA))));

    // Unfolded groups stay unfolded across a reload.
    QTest::mouseClick(button("refreshAttachmentsButton"), Qt::LeftButton);
    // open() waited for the first load, so the refresh is the second.
    ASSERT_TRUE(waitForLoads(2));
    EXPECT_EQ(entries().size(), 8u);

    // Grouping off: one plain row per attachment.
    page->findChild<QCheckBox*>(QStringLiteral("groupIdenticalContent"))->click();
    // Again 8, but now one row per attachment rather than six groups and two copies. The count
    // alone cannot show the difference, hence the checks in the loop. No load is awaited: the
    // regrouping must be done when the click returns.
    ASSERT_EQ(entries().size(), 8u);
    for (const AttachmentCatalogEntry& entry : entries()) {
        EXPECT_EQ(entry.kind, AttachmentCatalogEntry::Kind::row);
        EXPECT_EQ(entry.duplicateCount, 1);
        EXPECT_FALSE(entry.canToggleGroup);
    }
}

// Jumps from the older copy, because a jump that used the group's primary would open "Fwd:
// Quarterly report" instead.
TEST_F(AttachmentCenterGrouping, ACopyLineOpensItsOwnMessage) {
    L10n::shared().setPreference(AppLanguage::en);
    open();
    const int forwarded = rowOf("report.pdf", "Fwd: Quarterly report");
    clickEntry(forwarded, &AttachmentCatalogRowGeometry::groupBadge);
    // Copied by value, since entries() refers into the page's model and the jump may change what
    // the page holds. The offset of 2 skips the group row and the primary's own copy line.
    const AttachmentCatalogEntry older = entries().at(static_cast<std::size_t>(forwarded + 2));
    ASSERT_EQ(older.item.messageSubject, "Quarterly report");
    clickEntry(forwarded + 2, &AttachmentCatalogRowGeometry::jumpButton);
    ASSERT_TRUE(waitUntil([&] { return model->reader().selectedMessageId() == older.item.messageId; }));
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
}

// Uses a second account with one attachment, so the three scopes give different totals: 1, 8 and 8
// + 1 = 9.
TEST_F(AttachmentCenterGrouping, TheHeaderTotalCountsTheChosenAccountLikeItsUnfilteredCatalogue) {
    const MailAccount other = mailbox("u129", "Home", 2);
    deliver(other, {messageWithAttachments("Lease", "Landlord <landlord@example.org>", "Sat, 10 Jan 2026 09:00:00 +0000",
                                           {{"lease.pdf", "application/pdf", distinctBytes(9, 3000, "%PDF-1.4\n")}})});
    syncWithBodies(other);
    AttachmentCenterView& shown = open();
    EXPECT_EQ(shown.totalCachedInAccount(), 9);

    auto* picker = page->findChild<QComboBox*>(QStringLiteral("attachmentAccountPicker"));
    ASSERT_TRUE(picker && picker->isVisible());
    // One entry for all accounts and one for each of the two mailboxes.
    ASSERT_EQ(picker->count(), 3);
    struct Case {
        const char* name;
        std::optional<Uuid> account;
        int total;
    };
    // The page opens on all accounts, so that case comes last. Setting a combo box to the index it
    // already has signals no change, and the wait for another load would time out.
    for (const Case& c : {Case{"home", other.id, 1}, Case{"work", account.id, 8}, Case{"all", std::nullopt, 9}}) {
        SCOPED_TRACE(c.name);
        const int before = shown.finishedLoads();
        // The entry for all accounts is found by an empty string as its data, the others by the
        // account id as text.
        picker->setCurrentIndex(picker->findData(c.account ? QString::fromStdString(c.account->string()) : QString()));
        ASSERT_TRUE(waitForLoads(before + 1));
        EXPECT_EQ(shown.totalCachedInAccount(), c.total);
        // The same number as the unfiltered catalogue of that scope.
        EXPECT_EQ(shown.totalCachedInAccount(),
                  static_cast<int>(store->fetchAllAttachments("", AttachmentCategory::all, c.account, 300).size()));
    }
    // Compared up to the opening bracket, as what follows is the total size.
    EXPECT_TRUE(shown.header()->subtitleLabel()->text().startsWith(QStringLiteral("仅检索本地已缓存附件 · 当前显示 9 个 / 共缓存 9 个（")));
}

// open() is called without a dismiss callback here, and that is what leaves the close button out.
TEST_F(AttachmentCenterGrouping, OneAccountShowsNoPickerAndNoDismissActionNoCloseButton) {
    open();
    auto* picker = page->findChild<QComboBox*>(QStringLiteral("attachmentAccountPicker"));
    // Either way of leaving the picker out is accepted: not created, or created and hidden.
    EXPECT_TRUE(!picker || !picker->isVisible());
    EXPECT_FALSE(button("closePageButton"));
}

// Each of the three searches matches through another field or none: "rev" by subject, "erin@" by
// sender, and the last finds nothing.
TEST_F(AttachmentCenterGrouping, TypingLoadsOnceAfterThePauseAndFiltersByNameSubjectOrSender) {
    AttachmentCenterView& shown = open();
    const int before = shown.finishedLoads();
    auto* field = page->findChild<QLineEdit*>(QStringLiteral("attachmentSearchField"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("rev"));
    EXPECT_TRUE(shown.isLoading() || shown.finishedLoads() == before); // nothing loaded per keystroke
    ASSERT_TRUE(waitForLoads(before + 1));
    // Outlasts the pause after typing, so that a second load for the same three keystrokes would
    // show up in the count below.
    spinFor(400ms);
    EXPECT_EQ(shown.finishedLoads(), before + 1);
    // "rev" matches the subject "Revised report", so both of its attachments are listed, including
    // empty.txt, whose own name does not match.
    ASSERT_EQ(shown.items().size(), 2u);
    for (const AttachmentCatalogItem& item : shown.items()) EXPECT_EQ(item.messageSubject, "Revised report");

    field->setText(QStringLiteral("erin@"));
    ASSERT_TRUE(waitForLoads(before + 2));
    // Erin's message carries beach.png and notes.zip; her address occurs in neither the names nor
    // the subject.
    EXPECT_EQ(shown.items().size(), 2u);

    field->setText(QStringLiteral("nothing-like-this"));
    ASSERT_TRUE(waitForLoads(before + 3));
    auto* card = page->findChild<WorkspaceEmptyCard*>(QStringLiteral("attachmentsEmptyCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("没有找到匹配「nothing-like-this」的已缓存附件"));
    QAbstractButton* viewAll = button("viewAllCachedAttachmentsButton");
    ASSERT_TRUE(viewAll->isVisible());
    EXPECT_EQ(viewAll->text(), QStringLiteral("查看全部 8 个已缓存附件"));
    viewAll->click();
    // Waits for the end state rather than a number of loads, so it holds however many loads it
    // takes to clear the field and show all 8 again.
    ASSERT_TRUE(waitUntil([&] { return !shown.isLoading() && shown.items().size() == 8u && field->text().isEmpty(); }));
}

// Runs the save through success and failure in several languages, then once more with the save
// dialog cancelled.
TEST_F(AttachmentCenterGrouping, SavingUsesTheCentresWordingAndCancellingSaysNothing) {
    const std::filesystem::path target = directory / "saved" / "copy.pdf";
    std::filesystem::create_directories(target.parent_path());
    struct Case {
        const char* name;
        AppLanguage language;
        std::optional<QString> location;
        QString banner;
        bool error;
    };
    // The path runs through mail.sqlite as though it were a folder; the two failing cases rely on
    // nothing being writable below it.
    const QString impossible = QString::fromStdString((directory / "mail.sqlite" / "copy.pdf").string());
    for (const Case& c : {
             Case{"saved, Chinese", AppLanguage::zhHans, QString::fromStdString(target.string()), QStringLiteral("已保存附件「report.pdf」"), false},
             Case{"saved, English", AppLanguage::en, QString::fromStdString(target.string()), QStringLiteral("Saved attachment \"report.pdf\""), false},
             Case{"saved, Japanese", AppLanguage::ja, QString::fromStdString(target.string()), QStringLiteral("添付ファイル「report.pdf」を保存しました"), false},
             Case{"failed, English", AppLanguage::en, impossible, QStringLiteral("Save failed: "), true},
             Case{"failed, Chinese", AppLanguage::zhHans, impossible, QStringLiteral("保存失败："), true},
         }) {
        SCOPED_TRACE(c.name);
        L10n::shared().setPreference(c.language);
        // A banner left from the previous case would end the wait below at once, before this save
        // had reported anything.
        model->presentation().dismissBanner();
        // Removing the previous copy makes the content check prove that this case wrote the file.
        // On the first pass there is nothing to remove, which is not an error.
        std::filesystem::remove(target);
        desktop.saveLocation = c.location;
        open();
        clickEntry(rowOf("report.pdf", "Revised report"), &AttachmentCatalogRowGeometry::saveButton);
        ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
        // Only the start is compared, because a failure banner goes on with the reason.
        EXPECT_TRUE(banner().startsWith(c.banner)) << banner().toStdString();
        EXPECT_EQ(model->presentation().bannerNotice()->isError, c.error);
        if (!c.error) {
            EXPECT_EQ(files::readFile(target), kReportB);
        }
        // Closes this case's window; the next open() builds a new page and points page at it.
        host.reset();
    }
    // The dialog is offered the attachment's own name, even though the test saves it as copy.pdf.
    EXPECT_EQ(desktop.suggestedSaveNames.back(), QStringLiteral("report.pdf"));

    model->presentation().dismissBanner();
    // An empty location stands for a cancelled dialog.
    desktop.saveLocation.reset();
    const std::size_t asked = desktop.suggestedSaveNames.size();
    open();
    clickEntry(rowOf("report.pdf", "Revised report"), &AttachmentCatalogRowGeometry::saveButton);
    // Waits until the dialog has been asked for, otherwise the missing banner would also be seen
    // if the click had done nothing.
    ASSERT_TRUE(waitUntil([&] { return desktop.suggestedSaveNames.size() > asked; }));
    spinFor(200ms);
    EXPECT_FALSE(model->presentation().bannerNotice());
}

TEST_F(AttachmentCenterGrouping, OpeningHandsAPrivateCopyToTheDesktopAndAnEmptyFileCannotBeRead) {
    // Created before the page is used, so it is in place when the click hands over the file.
    CapturingDesktop handedTo;
    open();
    clickEntry(rowOf("report.pdf", "Revised report"), &AttachmentCatalogRowGeometry::openButton);
    ASSERT_TRUE(handedTo.waitForHandOvers(1));
    // The hand-over may be a file URL or a plain path; both are turned into a path here.
    const std::filesystem::path opened = QUrl(handedTo.handedOver().at(0)).isLocalFile()
                                             ? QUrl(handedTo.handedOver().at(0)).toLocalFile().toStdString()
                                             : handedTo.handedOver().at(0).toStdString();
    EXPECT_EQ(opened.filename(), "report.pdf");
    EXPECT_EQ(opened.parent_path().filename(), "TessaryAttachments");
    struct stat folder {};
    ASSERT_EQ(::stat(opened.parent_path().c_str(), &folder), 0);
    // The mask drops the file type bits and leaves the permissions: 0700 means the folder is open
    // to its owner alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(files::readFile(opened), kReportB);

    // Zero bytes are treated as unreadable: the user gets an error banner rather than an empty
    // file being opened.
    clickEntry(rowOf("empty.txt", "Holiday photos"), &AttachmentCatalogRowGeometry::openButton);
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
    EXPECT_EQ(banner(), QStringLiteral("无法读取附件数据"));
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
}

// Leaves the page with a category and a search text set, then checks that both survive until the
// next page is opened.
TEST_F(AttachmentCenterGrouping, SearchingMailLeavesForTheListAndTheRememberedFilterComesBack) {
    AttachmentCenterView& shown = open();
    shown.selectCategory(AttachmentCategory::documents);
    page->findChild<QLineEdit*>(QStringLiteral("attachmentSearchField"))->setText(QStringLiteral("  report "));
    // Three loads: the one from open(), one for the category, and one for the text after its
    // pause.
    ASSERT_TRUE(waitForLoads(3));
    QTest::mouseClick(button("searchMailWithAttachmentsButton"), Qt::LeftButton);
    // The mail search gets the trimmed text, while the remembered filter below keeps the spaces
    // exactly as typed.
    EXPECT_EQ(model->navigation().searchQuery(), QStringLiteral("has:attachment report"));
    EXPECT_EQ(model->navigation().quickFilter(), MessageQuickFilter::attachments);
    host.reset();

    model->list().returnToAttachmentsFromSearch();
    ASSERT_TRUE(model->list().restoredAttachmentFilter());
    AttachmentCenterView& back = open();
    // Opening the page takes the remembered filter, so a later visit does not get it a second
    // time.
    EXPECT_FALSE(model->list().restoredAttachmentFilter());
    EXPECT_EQ(back.selectedCategory(), AttachmentCategory::documents);
    EXPECT_EQ(back.searchText(), QStringLiteral("  report "));
    // Four items means the restored filter is in force; an unfiltered page would show 8.
    ASSERT_TRUE(waitUntil([&] { return !back.isLoading() && back.items().size() == 4u; }));
}

// There is no wait after either switch of language, so the texts must be rewritten while the
// preference is being set.
TEST_F(AttachmentCenterGrouping, SwitchingTheLanguageRewritesTheHeaderChipsAndRowsAtOnce) {
    AttachmentCenterView& shown = open();
    const int row = rowOf("report.pdf", "Revised report");
    // Measured while the page is still Chinese, to compare with the English width later.
    const QRect chineseSave = attachmentCatalogRowGeometry(entries()[row], entryRect(row)).saveButton;
    L10n::shared().setPreference(AppLanguage::en);
    EXPECT_EQ(shown.header()->titleLabel()->text(), QStringLiteral("Attachment Center (Cached)"));
    EXPECT_TRUE(shown.header()->subtitleLabel()->text().startsWith(
        QStringLiteral("Locally cached attachments only · Showing 8 of 8 cached (")));
    // The chip's object name keeps the Chinese word in every language; only its text is
    // translated.
    EXPECT_EQ(page->findChild<QAbstractButton*>(QStringLiteral("attachmentCategoryChip-图片"))->text(), QStringLiteral("Images"));
    EXPECT_EQ(page->findChild<QCheckBox*>(QStringLiteral("groupIdenticalContent"))->text(), QStringLiteral("Group Identical Content"));
    EXPECT_EQ(attachmentCopiesText(2), QStringLiteral("2 sources"));
    // The rows' buttons take the width of their new words, and a click finds them there.
    const QRect englishSave = attachmentCatalogRowGeometry(entries()[row], entryRect(row)).saveButton;
    EXPECT_GT(englishSave.width(), chineseSave.width()); // "Save As" is wider than "另存为"
    // Cancels the save, as the test needs just the proof that the click reached the button at its
    // new place.
    desktop.saveLocation.reset();
    clickEntry(row, &AttachmentCatalogRowGeometry::saveButton);
    ASSERT_TRUE(waitUntil([&] { return !desktop.suggestedSaveNames.empty(); }));
    L10n::shared().setPreference(AppLanguage::ja);
    EXPECT_EQ(shown.header()->titleLabel()->text(), QStringLiteral("添付ファイルセンター（キャッシュ済み）"));
    EXPECT_EQ(attachmentCopiesText(3), QStringLiteral("同一内容 3 件"));
}

// The text starts the pause and the chip is chosen before it ends. The chip's load must not wait
// for the pause, nor may it swallow the search's own load, which makes two.
TEST_F(AttachmentCenterGrouping, AChipChosenWhileASearchIsPendingLoadsNowAndAgainAfterThePause) {
    AttachmentCenterView& shown = open();
    const int before = shown.finishedLoads();
    page->findChild<QLineEdit*>(QStringLiteral("attachmentSearchField"))->setText(QStringLiteral("report"));
    shown.selectCategory(AttachmentCategory::documents);
    ASSERT_TRUE(waitForLoads(before + 2));
    // Gives a surplus third load time to finish and be counted.
    spinFor(400ms);
    EXPECT_EQ(shown.finishedLoads(), before + 2);
    EXPECT_EQ(shown.items().size(), 4u); // three reports and the empty text file of "Revised report"
}

// Compares pictures of the list with the pointer away from the cards and over the first one. The
// second card must match exactly, so a hover that repaints more than its own row fails.
TEST_F(AttachmentCenterGrouping, ThePointerOverARowTintsItsBorderAndTheJumpCircleOnly) {
    open();
    QWidget* viewport = page->list()->viewport();
    const QRect first = attachmentCatalogRowGeometry(entries()[0], entryRect(0)).card;
    const QRect second = attachmentCatalogRowGeometry(entries()[1], entryRect(1)).card;
    // Parks the pointer in the bottom right corner, so the resting picture does not depend on
    // where it was before.
    QTest::mouseMove(viewport, QPoint(viewport->width() - 2, viewport->height() - 2));
    settleScreen();
    const QImage resting = viewport->grab().toImage();
    QTest::mouseMove(viewport, first.center());
    settleScreen();
    const QImage hovered = viewport->grab().toImage();
    EXPECT_GT(differingShare(resting, hovered, first), 0.0);
    EXPECT_EQ(differingShare(resting, hovered, second), 0.0);
    // Inside the border only the jump button's circle changes: the texts and the other buttons stay.
    const AttachmentCatalogRowGeometry parts = attachmentCatalogRowGeometry(entries()[0], entryRect(0));
    EXPECT_EQ(differingShare(resting, hovered, parts.openButton), 0.0);
    EXPECT_GT(differingShare(resting, hovered, parts.jumpButton), 0.0);
}

// Separate from AttachmentCenterGrouping so that the five standard messages are not delivered;
// they would change the counts around the limit.
class AttachmentCenterLimit : public AttachmentCenterTest {};

// Shows the order of the two steps: the newest 300 are taken first and the category filters those.
// The photo is older than all 301 pages, so it falls outside and the image category looks empty
// although the photo is cached.
TEST_F(AttachmentCenterLimit, TheCategoryIsAppliedAfterThe300NewestAttachments) {
    const MailAccount account = mailbox("u128", "Archive");
    std::vector<RigAttachment> many;
    // With the photo there are 302 attachments, so the limit leaves out the photo and one of the
    // pages.
    for (int n = 1; n <= 301; ++n)
        many.push_back({"page-" + std::to_string(n) + ".txt", "text/plain", "page " + std::to_string(n)});
    deliver(account, {messageWithAttachments("Old photo", "Ann <ann@example.com>", "Thu, 1 Jan 2026 09:00:00 +0000",
                                             {{"photo.png", "image/png", kPhoto}}),
                      messageWithAttachments("Scanned pages", "Scanner <scan@example.com>", "Fri, 2 Jan 2026 09:00:00 +0000",
                                             many)});
    syncWithBodies(account);
    // A limit of 1000 takes in all 302, which proves that the photo is missing below because of
    // the limit and not because the sync failed to store it.
    ASSERT_EQ(store->fetchAllAttachments("", AttachmentCategory::images, std::nullopt, 1000).size(), 1u); // it is cached

    AttachmentCenterView& shown = open();
    EXPECT_EQ(shown.items().size(), 300u);
    // The total is capped in the same way, so it reads 300 and not 302.
    EXPECT_EQ(shown.totalCachedInAccount(), 300);

    const int before = shown.finishedLoads();
    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("attachmentCategoryChip-图片")), Qt::LeftButton);
    ASSERT_TRUE(waitForLoads(before + 1));
    EXPECT_TRUE(shown.items().empty());
    EXPECT_EQ(shownContent()->objectName(), QStringLiteral("attachmentsEmptyState"));
    auto* card = page->findChild<WorkspaceEmptyCard*>(QStringLiteral("attachmentsEmptyCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("当前没有已缓存的图片"));
    EXPECT_TRUE(card->subtitleLabel()->text().contains(QStringLiteral("但共有 300 个已缓存附件")));
    EXPECT_EQ(button("viewAllCachedAttachmentsButton")->text(), QStringLiteral("查看全部 300 个已缓存附件"));
    EXPECT_TRUE(button("emptyStateSearchMailButton")->isVisible());
}

// Uses the plain fixture: the account exists, but no mail is delivered or synced. With nothing
// cached, the card has other words than for an empty category.
TEST_F(AttachmentCenterTest, AnEmptyStoreSaysSoAndOffersOnlyTheMailSearch) {
    mailbox("u150", "Archive");
    reload();
    AttachmentCenterView& shown = open();
    EXPECT_EQ(shownContent()->objectName(), QStringLiteral("attachmentsEmptyState"));
    auto* card = page->findChild<WorkspaceEmptyCard*>(QStringLiteral("attachmentsEmptyCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("暂无本地已缓存附件"));
    // The button exists in this state as well but stays hidden, as there is nothing to go back to.
    EXPECT_FALSE(button("viewAllCachedAttachmentsButton")->isVisible());
    EXPECT_TRUE(button("emptyStateSearchMailButton")->isVisible());
    EXPECT_EQ(shown.header()->subtitleLabel()->text(), QStringLiteral("仅检索本地已缓存附件 · 当前显示 0 个 / 共缓存 0 个（0 KB）"));
}

// Takes two pictures for each colour scheme: the list with an unfolded group, and the empty state.
TEST_F(AttachmentCenterGrouping, ScreenshotsLightAndDark) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before the page opens, so the page is built and first drawn in the scheme under
        // test.
        QApplication::setPalette(dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        open();
        clickEntry(rowOf("report.pdf", "Fwd: Quarterly report"), &AttachmentCatalogRowGeometry::groupBadge);
        // Rests on the first row, so that the picture also shows the hover tint.
        QTest::mouseMove(page->list()->viewport(), entryRect(0).center());
        settleScreen();
        const QImage picture = host->grab().toImage();
        const QString name = dark ? QStringLiteral("catalogue-dark") : QStringLiteral("catalogue-light");
        expectDrawn(picture, name, host->size());
        expectScheme(picture, dark, name);
        EXPECT_TRUE(picture.save(screenshotPath(QStringLiteral("attachmentcenter"), name)));

        page->findChild<QLineEdit*>(QStringLiteral("attachmentSearchField"))->setText(QStringLiteral("nothing-like-this"));
        // Each pass has a new page whose count starts again: the first load is from open(), the
        // second from the search.
        ASSERT_TRUE(waitForLoads(2));
        settleScreen();
        const QImage empty = host->grab().toImage();
        const QString emptyName = dark ? QStringLiteral("empty-dark") : QStringLiteral("empty-light");
        expectDrawn(empty, emptyName, host->size());
        expectScheme(empty, dark, emptyName);
        EXPECT_TRUE(empty.save(screenshotPath(QStringLiteral("attachmentcenter"), emptyName)));
        host.reset();
    }
}

} // namespace
} // namespace tessary::testing
