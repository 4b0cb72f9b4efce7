// The attachment centre in a window of its own over the real view model and engine, with a store
// filled by a real sync against the Dovecot rig: messages with attachments appended to a rig
// user's inbox, their headers synced and their bodies fetched, as opening them would.
#pragma once

#include "SyncRig.h"
#include "WorkspacePageFixture.h"

#include "Platform/Crypto.h"
#include "ScreenshotChecks.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/AttachmentCatalogRow.h"
#include "Views/Workspace/AttachmentCenterCatalogue.h"
#include "Views/Workspace/AttachmentCenterView.h"
#include "Views/Workspace/WorkspaceEmptyCard.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace tessary::testing {

using namespace std::chrono_literals;

// One attachment of a message appended to the rig.
struct RigAttachment {
    std::string filename;
    std::string mimeType;
    std::string bytes;
};

// Bytes that no other attachment of the tests shares, after an optional leading signature.
inline std::string distinctBytes(unsigned seed, std::size_t size, const std::string& signature = {}) {
    std::mt19937 generator(seed);
    std::string bytes = signature;
    while (bytes.size() < size) bytes.push_back(static_cast<char>(generator() & 0xff));
    return bytes;
}

// A multipart/mixed message with a short text part and the attachments, each in base64.
inline std::string messageWithAttachments(const std::string& subject, const std::string& from, const std::string& date,
                                          const std::vector<RigAttachment>& attachments) {
    const std::string boundary = "tessary-boundary-7Q2";
    std::string raw = "From: " + from + "\r\nTo: Owner <owner@example.com>\r\nSubject: " + subject + "\r\nDate: " + date +
                      "\r\nMessage-ID: <" + crypto::hexEncoded(crypto::sha256(subject + date)).substr(0, 24) +
                      "@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary +
                      "\"\r\n\r\n--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee attached.\r\n";
    for (const RigAttachment& attachment : attachments) {
        raw += "--" + boundary + "\r\nContent-Type: " + attachment.mimeType + "; name=\"" + attachment.filename +
               "\"\r\nContent-Disposition: attachment; filename=\"" + attachment.filename +
               "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        const std::string encoded = crypto::base64Encode(std::string_view(attachment.bytes));
        for (std::size_t at = 0; at < encoded.size(); at += 76) raw += encoded.substr(at, 76) + "\r\n";
        raw += "\r\n";
    }
    return raw + "--" + boundary + "--\r\n";
}

class AttachmentCenterTest : public WorkspacePageTest {
protected:
    // A rig user's mailbox, emptied of what earlier runs left, known to the store and the vault.
    MailAccount mailbox(const std::string& user, const std::string& name, int n = 1) {
        MailAccount account = dovecotAccount(user, "custom", n);
        account.displayName = name;
        secrets->savePassword(DovecotRig::password(user), account.id);
        store->upsertAccount(account);
        DovecotRig::doveadm({"expunge", "-u", user, "mailbox", "*", "all"});
        return account;
    }
    static void deliver(const MailAccount& account, const std::vector<std::string>& messages) {
        auto client = DovecotRig::loggedIn(account.username);
        for (const std::string& raw : messages) client->appendMessage("INBOX", bytesFromString(raw), {});
        client->logout();
    }
    // Headers by a full sync, then every inbox message's body, so that its attachments are cached.
    void syncWithBodies(const MailAccount& account) {
        engine->syncAccount(account, 500);
        std::optional<MailFolder> inbox;
        for (const MailFolder& folder : store->fetchFolders(account.id))
            if (folder.role == FolderRole::inbox) inbox = folder;
        ASSERT_TRUE(inbox);
        for (const MailMessage& message :
             store->fetchMessages(MailStore::MessageQuery{.folderId = inbox->id, .limit = 10000}))
            ASSERT_TRUE(engine->loadMessageDetail(message.id, account, inbox));
        reload();
    }
    // The page shown in its own window, its first load finished.
    AttachmentCenterView& open(std::function<void()> dismiss = {}, QSize size = {1100, 760}) {
        page = &show(new AttachmentCenterView(model->workspace(), model->accountsArea(), model->preferences(), model->list(),
                                              model->presentation(), model->windows(), model->desktop(),
                                              std::move(dismiss)),
                     size);
        EXPECT_TRUE(waitForLoads(1));
        return *page;
    }
    bool waitForLoads(int count) const {
        return waitUntil([&] { return page->finishedLoads() >= count && !page->isLoading(); }, 30s);
    }

    // Lets hover and repaints reach the screen before a picture is taken.
    static void settleScreen() { spinFor(std::chrono::milliseconds(150)); }

    const std::vector<AttachmentCatalogEntry>& entries() const { return page->model().entries(); }
    QRect entryRect(int row) const { return page->list()->visualRect(page->model().index(row)); }
    // Clicks a point of one entry's geometry, as a person does.
    void clickEntry(int row, QRect AttachmentCatalogRowGeometry::*part) {
        const QRect cell = entryRect(row);
        const QRect target = attachmentCatalogRowGeometry(entries().at(static_cast<std::size_t>(row)), cell).*part;
        ASSERT_FALSE(target.isEmpty());
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, target.center());
    }
    int rowOf(const std::string& filename, const std::string& subject) const {
        for (std::size_t n = 0; n < entries().size(); ++n)
            if (entries()[n].kind == AttachmentCatalogEntry::Kind::row && entries()[n].item.filename == filename &&
                entries()[n].item.messageSubject == subject)
                return static_cast<int>(n);
        return -1;
    }
    QAbstractButton* button(const char* name) const { return page->findChild<QAbstractButton*>(QString::fromLatin1(name)); }
    QWidget* shownContent() const { return page->findChild<QStackedWidget*>()->currentWidget(); }

    AttachmentCenterView* page = nullptr;
};

} // namespace tessary::testing
