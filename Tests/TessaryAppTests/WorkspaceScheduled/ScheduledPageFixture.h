// The scheduled-send page in a window of its own over the real view model and engine: accounts
// that send through the SMTP rig, a store in a folder of its own, jobs queued in that store.
#pragma once

#include "OutgoingRig.h"
#include "WorkspacePageFixture.h"

#include "ViewModels/MailViewModel.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/ScheduledSendsView.h"
#include "Views/Workspace/WorkspaceEmptyCard.h"
#include "Views/DesignSystem/ElidedLabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>


namespace tessary::testing {

using namespace std::chrono_literals;

class ScheduledPageTest : public WorkspacePageTest {
protected:
    ScheduledPageTest() : WorkspacePageTest(MailSyncEngine::Options{.makeSMTPClient = rigSMTPClient}) {}

    void SetUp() override {
        WorkspacePageTest::SetUp();
        model->preferences().setUndoSendDelay(UndoSendDelay::off);
    }

    // A rig user sending from an address no other test uses, known to the view model.
    MailAccount sender(const std::string& user, const std::string& name) {
        MailAccount account = smtpRigAccount(user, smtp, name);
        secrets->savePassword(DovecotRig::password(user), account.id);
        store->upsertAccount(account);
        reload();
        return account;
    }
    static std::vector<EmailAddress> recipients(int count) {
        std::vector<EmailAddress> to;
        for (int n = 1; n <= count; ++n)
            to.push_back(EmailAddress{.name = std::nullopt, .address = "r" + std::to_string(n) + "@example.net"});
        return to;
    }
    // A job stored in the queue (not yet read by the view model).
    ScheduledSendJob queue(const MailAccount& account, const std::string& subject, Date at, int recipientCount = 1,
                           bool individually = false) {
        OutgoingMessage draft{.fromAccountId = account.id, .to = recipients(recipientCount), .subject = subject,
                              .textBody = "Body of " + subject};
        draft.sendIndividually = individually;
        ScheduledSendJob job{.id = Uuid::random(),
                             .accountId = account.id,
                             .scheduledAt = at,
                             .subject = subject,
                             .recipientSummary = draft.to.empty() ? std::string() : draft.to.front().address,
                             .draft = draft,
                             .existingDraftId = std::nullopt,
                             .createdAt = Date::now()};
        store->upsertScheduledSend(job);
        return job;
    }

    ScheduledSendsView& open(std::function<void()> dismiss = {}, QSize size = {1000, 640}) {
        page = &show(new ScheduledSendsView(model->workspace(), model->sending(), model->preferences(), model->windows(),
                                                std::move(dismiss)), size);
        settle();
        return *page;
    }

    std::vector<QWidget*> rows() const {
        std::vector<QWidget*> shown;
        for (QWidget* row : page->findChildren<QWidget*>(QStringLiteral("scheduledSendRow")))
            shown.push_back(row);
        return shown;
    }
    static QString labelText(QWidget* row, const char* name) {
        if (auto* label = row->findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
        return {};
    }
    static QAbstractButton* button(QWidget* within, const char* name) {
        return within->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    SMTPRig smtp;
    ScheduledSendsView* page = nullptr;
};

} // namespace tessary::testing
