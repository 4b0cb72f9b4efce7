// What a row takes from the view model: the batch rule, the drag ids, the badge and origin, the
// move targets, the draft callback and the dividers, over a view model whose lists are set by hand.
#include "MailModelBuilders.h"
#include "Providers/ProviderCatalog.h"
#include "RecordingDesktopServices.h"
#include "Services/L10n.h"
#include "ViewModels/MailViewModel.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/MessageList/MessageCardRow.h"
#include "Views/MessageList/MessageRowWiring.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

class MessageListRowWiring : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        model = std::make_unique<MailViewModel>(desktop.services());
        model->setGroupListByDate(false);
        account = makeAccount(1);
        inbox = makeFolder(account, "INBOX", FolderRole::inbox, "Inbox");
        archive = makeFolder(account, "Archive", FolderRole::archive, "Archive");
        drafts = makeFolder(account, "Drafts", FolderRole::drafts, "Drafts");
        other = makeAccount(2);
        otherInbox = makeFolder(other, "INBOX", FolderRole::inbox);
        for (std::uint32_t uid = 1; uid <= 4; ++uid)
            rows.push_back(makeMessage(inbox, uid, "Subject " + std::to_string(uid)));
        model->setAccounts({account, other});
        model->setFoldersByAccount({{account.id, {inbox, archive, drafts}}, {other.id, {otherInbox}}});
        model->setMessages(rows);
        model->setVisibleMessages(rows);
    }
    void TearDown() override {
        model.reset();
        QSettings().clear();
    }
    void check(std::initializer_list<int> indexes, bool selectionMode = true) {
        std::unordered_set<std::string> ids;
        for (int i : indexes)
            ids.insert(rows[std::size_t(i)].id);
        model->setCheckedMessageIds(ids);
        model->setIsSelectionMode(selectionMode);
    }
    MessageRowInputs inputs(int index) { return makeMessageRowInputs(*model, rows[std::size_t(index)]); }

    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    MailAccount account, other;
    MailFolder inbox, archive, drafts, otherInbox;
    std::vector<MailMessage> rows;
};

TEST_F(MessageListRowWiring, BatchRuleAndDragIds) {
    const struct {
        const char* name;
        std::initializer_list<int> checked;
        bool selectionMode;
        std::int64_t bulk;
        std::int64_t dragCount;
    } cases[] = {
        {"three checked including this row", {0, 1, 2}, true, 3, 3},
        {"only this row checked", {0}, true, 0, 1},
        {"two others checked, this row not", {1, 2}, true, 0, 1},
        {"selection mode off with checks left", {0, 1, 2}, false, 0, 1},
        {"nothing checked", {}, true, 0, 1},
    };
    for (const auto& c : cases) {
        check(c.checked, c.selectionMode);
        const MessageRowInputs row = inputs(0);
        EXPECT_EQ(row.bulkSelectedCount, c.bulk) << c.name;
        EXPECT_EQ(row.dragBadgeCount, c.dragCount) << c.name;
        const std::vector<std::string> ids = MailViewModel::decodeDragPayload(row.dragPayload);
        EXPECT_EQ(std::int64_t(ids.size()), c.dragCount) << c.name;
        EXPECT_EQ(row.dragPayload.count(QLatin1Char('\n')), c.dragCount - 1) << c.name;
        if (c.dragCount == 1)
            EXPECT_EQ(row.dragPayload, QStringLiteral("tessary-msg:") + QString::fromStdString(rows[0].id)) << c.name;
        else
            EXPECT_EQ(std::unordered_set<std::string>(ids.begin(), ids.end()), model->checkedMessageIds()) << c.name;
    }
}

TEST_F(MessageListRowWiring, AccountBadgeOriginThreadCountAndHighlight) {
    MessageRowInputs row = inputs(0);
    ASSERT_TRUE(row.account.has_value());
    EXPECT_EQ(row.accountBadgeLabel, model->disambiguatedLabel(account));
    EXPECT_EQ(row.threadCount, 1); // no entry counts one
    EXPECT_TRUE(row.showAccountOrigin); // the unified inbox with the badge preference on
    EXPECT_FALSE(row.primarySmartHighlight.has_value());

    model->setThreadCountByMessageId({{rows[0].id, 3}});
    const SmartHighlight code(SmartHighlightKind::verificationCode, "Code", "123456");
    model->setPrimaryHighlightsByMessageId({{rows[0].id, code}});
    EXPECT_EQ(inputs(0).threadCount, 3);
    EXPECT_FALSE(inputs(0).primarySmartHighlight.has_value()); // pills are off by default
    model->setShowListSmartHighlights(true);
    EXPECT_EQ(inputs(0).primarySmartHighlight, code);

    model->setSelection(SidebarSelection::folder(inbox.id));
    EXPECT_FALSE(inputs(0).showAccountOrigin);
    model->setSelection(SidebarSelection::account(account.id));
    EXPECT_FALSE(inputs(0).showAccountOrigin);
    model->setSelection(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedTrash));
    EXPECT_TRUE(inputs(0).showAccountOrigin);
    model->setShowListAccountBadge(false);
    EXPECT_FALSE(inputs(0).showAccountOrigin);

    // A message of an account the list does not know: no account, no badge, blue.
    MailMessage stray = rows[0];
    stray.accountId = fixedUuid(77);
    row = makeMessageRowInputs(*model, stray);
    EXPECT_FALSE(row.account.has_value());
    EXPECT_FALSE(row.accountBadgeLabel.has_value());
    const MessageCardContent content = messageCardContent(row, false, QString());
    EXPECT_FALSE(content.displayAccountBadge.has_value());
    EXPECT_EQ(content.accountColor, swiftUIColor(AccountColor::blue));
}

TEST_F(MessageListRowWiring, BadgeFallsBackToTheProviderShortBadge) {
    MessageRowInputs row = inputs(0);
    row.accountBadgeLabel = QString();
    row.account->providerId = "gmail";
    const MessageCardContent content = messageCardContent(row, false, QString());
    ASSERT_TRUE(content.displayAccountBadge.has_value());
    EXPECT_EQ(content.displayAccountBadge->toStdString(), ProviderCatalog::preset("gmail").shortBadge);
}

TEST_F(MessageListRowWiring, MoveTargetsAreTheOtherFoldersOfTheSameAccount) {
    std::vector<std::string> ids;
    for (const MailFolder& folder : inputs(0).moveTargetFolders)
        ids.push_back(folder.id);
    EXPECT_EQ(ids, (std::vector<std::string>{archive.id, drafts.id}));
    model->setFoldersByAccount({});
    EXPECT_TRUE(inputs(0).moveTargetFolders.empty());
}

TEST_F(MessageListRowWiring, ADraftResumesByItsFolderRoleInEveryView) {
    const MailMessage draft = makeMessage(drafts, 9, "Draft");
    model->setSelection(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedDrafts));
    EXPECT_TRUE(makeMessageRowInputs(*model, draft).canResumeDraft);
    model->setSelection(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    EXPECT_TRUE(makeMessageRowInputs(*model, draft).canResumeDraft);
    EXPECT_TRUE(bool(makeMessageRowCallbacks(*model, makeMessageRowInputs(*model, draft)).onResumeDraft));
    EXPECT_FALSE(inputs(0).canResumeDraft);
    EXPECT_FALSE(bool(makeMessageRowCallbacks(*model, inputs(0)).onResumeDraft));
}

TEST_F(MessageListRowWiring, DividersBetweenRowsOfASection) {
    const auto divider = [&](int index, std::optional<int> next) {
        return makeMessageRowDivider(*model, rows[std::size_t(index)],
                                     next ? std::optional(rows[std::size_t(*next)].id) : std::nullopt);
    };
    EXPECT_FALSE(divider(3, std::nullopt).present); // last of its section
    EXPECT_TRUE(divider(0, 1).present);
    EXPECT_EQ(divider(0, 1).opacity, 1);
    EXPECT_EQ(divider(0, 1).leadingInset, 34);
    model->setSelectedMessageId(rows[1].id);
    EXPECT_EQ(divider(0, 1).opacity, 0); // the next row is selected
    EXPECT_EQ(divider(1, 2).opacity, 0); // this row is selected
    EXPECT_EQ(divider(2, 3).opacity, 1);
    model->setShowListAvatars(true);
    EXPECT_EQ(divider(2, 3).leadingInset, 54);
}

TEST_F(MessageListRowWiring, EnterBatchModeChecksTheRowAndCopySenderUsesTheFixedLabel) {
    check({1}, false);
    makeMessageRowCallbacks(*model, inputs(0)).onEnterBatchMode();
    EXPECT_TRUE(model->isSelectionMode());
    EXPECT_EQ(model->checkedMessageIds(), (std::unordered_set<std::string>{rows[0].id, rows[1].id}));
    EXPECT_FALSE(model->selectionAnchorId().has_value());

    rows[0].from.address.clear();
    model->setMessages(rows);
    makeMessageRowCallbacks(*model, inputs(0)).onCopySender();
    ASSERT_TRUE(model->bannerNotice().has_value());
    EXPECT_EQ(model->bannerNotice()->message, QStringLiteral("已复制 发件人邮箱 到剪贴板"));
}

TEST_F(MessageListRowWiring, ToggleCheckWithShiftExtendsTheRange) {
    model->setIsSelectionMode(true);
    makeMessageRowCallbacks(*model, inputs(0)).onToggleCheck({});
    EXPECT_EQ(model->checkedMessageIds(), (std::unordered_set<std::string>{rows[0].id}));
    makeMessageRowCallbacks(*model, inputs(2)).onToggleCheck(Qt::ShiftModifier);
    EXPECT_EQ(model->checkedMessageIds(), (std::unordered_set<std::string>{rows[0].id, rows[1].id, rows[2].id}));
    makeMessageRowCallbacks(*model, inputs(1)).onToggleCheck({});
    EXPECT_EQ(model->checkedMessageIds(), (std::unordered_set<std::string>{rows[0].id, rows[2].id}));
}

} // namespace
} // namespace tessary::testing
