// Scheduled sends and snooze reminders: the queue kept in the store, and the dispatcher that wakes
// every 20 s to send the due messages and raise the due reminders.
#include "ViewModels/SendingArea.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/HandOffError.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/WorkspaceArea.h"

#include <QPointer>

#include <algorithm>

namespace tessary {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The separator of the stored recipient summary: the summary is written once, with the job, and
// read back as it was stored.
constexpr std::string_view kStoredRecipientSeparator = "、";

// The To recipients for the queue page: names where given, else addresses.
std::string scheduledRecipientSummary(const OutgoingMessage& message) {
    std::string summary;
    for (const EmailAddress& each : message.to) {
        if (!summary.empty()) summary.append(kStoredRecipientSeparator);
        summary += each.name && !each.name->empty() ? *each.name : each.address;
    }
    return summary.empty() ? std::string("收件人") : summary;
}

bool holdsJob(const std::vector<ScheduledSendJob>& jobs, const Uuid& id) {
    return std::any_of(jobs.begin(), jobs.end(), [&](const ScheduledSendJob& job) { return job.id == id; });
}

} // namespace

QCoro::Task<> SendingArea::scheduleFutureSend(OutgoingMessage message, Date at, std::optional<std::string> existingDraftId) {
    auto storeWork = m_context.beginStoreWork();
    if (!m_context.store() || !storeWork || !m_accounts.account(message.fromAccountId))
        throw HandOffError::noSendingAccount();
    QPointer<SendingArea> self(this);
    ScheduledSendJob job{.id = Uuid::random(),
                         .accountId = message.fromAccountId,
                         .scheduledAt = at,
                         .subject = message.subject.empty() ? std::string("（无主题）") : message.subject,
                         .recipientSummary = scheduledRecipientSummary(message),
                         .draft = std::move(message),
                         .existingDraftId = std::move(existingDraftId),
                         .createdAt = Date::now()};
    auto work = [store = m_context.store(), job = std::move(job)] {
        store->upsertScheduledSend(job);
        return store->fetchScheduledSends();
    };
    std::vector<ScheduledSendJob> queue = co_await onWorker(work); // a store error reaches the caller
    if (!self) co_return;
    m_workspace.setScheduledSends(std::move(queue));
    m_context.showBanner(L10n::shared().t(QStringLiteral("已设定定时发送（%1）"), MailDateFormatter::fullDateTime(at)));
}

QCoro::Task<> SendingArea::cancelScheduledSend(ScheduledSendJob job) {
    auto storeWork = m_context.beginStoreWork();
    if (!m_context.store() || !storeWork) co_return;
    QPointer<SendingArea> self(this);
    std::vector<ScheduledSendJob> queue;
    try {
        auto work = [store = m_context.store(), id = job.id] {
            store->deleteScheduledSend(id);
            return store->fetchScheduledSends();
        };
        queue = co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_context.showBanner(L10n::shared().t(QStringLiteral("取消定时发送失败：%1"), failureText(error)), true);
        co_return;
    }
    if (!self) co_return;
    m_workspace.setScheduledSends(std::move(queue));
    m_context.showBanner(QStringLiteral("已取消定时发送，内容已恢复至写信窗口"));
    m_context.reopenComposeFromDraft(job.draft, job.existingDraftId, L10n::shared().t(QStringLiteral("已取消定时发送 · 编辑")));
}

QCoro::Task<> SendingArea::sendScheduledNow(ScheduledSendJob job) {
    auto storeWork = m_context.beginStoreWork();
    if (!m_context.store() || !storeWork) co_return;
    QPointer<SendingArea> self(this);
    try {
        auto work = [store = m_context.store(), id = job.id] {
            store->deleteScheduledSend(id);
            return store->fetchScheduledSends();
        };
        std::vector<ScheduledSendJob> queue = co_await onWorker(work);
        if (!self) co_return;
        m_workspace.setScheduledSends(std::move(queue));
    } catch (const TessaryError& error) {
        if (self) m_context.showBanner(L10n::shared().t(QStringLiteral("发送失败：%1"), failureText(error)), true);
        co_return; // nothing sent; the job stays queued
    }
    const std::optional<QString> failure = co_await sendOutgoingMessageOrFailure(job.draft);
    if (!self) co_return;
    if (failure) {
        m_context.showBanner(L10n::shared().t(QStringLiteral("发送失败：%1"), *failure), true);
        co_await keepUnsentAsDraft(std::move(job.draft), std::move(job.existingDraftId));
        co_return;
    }
    co_await deleteDraftIfNeeded(std::move(job.existingDraftId));
}

QCoro::Task<> SendingArea::keepUnsentAsDraft(OutgoingMessage message, std::optional<std::string> existingDraftId) {
    auto storeWork = m_context.beginStoreWork();
    const auto sender = m_context.engine() ? m_accounts.account(message.fromAccountId) : std::nullopt;
    if (!sender || !storeWork) co_return; // no account to keep it in any more
    try {
        auto work = [engine = m_context.engine(), message = std::move(message), sender = *sender,
                     existingDraftId = std::move(existingDraftId)] {
            engine->saveLocalDraft(message, sender, existingDraftId);
        };
        co_await onWorker(work);
    } catch (const std::exception&) {
        // The error banner is shown already; the draft it came from, if any, stays.
    }
}

void SendingArea::startScheduledSendDispatcher() {
    cancelTask(m_scheduledSendPollTask);
    TaskHandle handle;
    m_scheduledSendPollTask = handle;
    runScheduledSendPass(handle);
}

void SendingArea::stopScheduledSendDispatcher() { cancelTask(m_scheduledSendPollTask); }

QCoro::Task<> SendingArea::runScheduledSendPass(TaskHandle handle) {
    QPointer<SendingArea> self(this);
    const std::chrono::milliseconds period = m_scheduledSendPeriod;
    while (!handle.isCancelled()) {
        co_await handle.sleepFor(period);
        if (handle.isCancelled() || !self || !m_context.store()) co_return;
        // Held for this pass only, never while sleeping; a pass that cannot start while the data
        // directory is being replaced waits for the next one.
        auto storeWork = m_context.beginStoreWork();
        if (!storeWork) continue;
        const Date now = Date::now();

        std::vector<ScheduledSendJob> due;
        std::copy_if(m_workspace.scheduledSends().begin(), m_workspace.scheduledSends().end(), std::back_inserter(due),
                     [&](const ScheduledSendJob& job) { return job.scheduledAt <= now; });
        for (ScheduledSendJob& job : due) {
            // Cancelled or sent by hand while this pass awaited an earlier send.
            if (!holdsJob(m_workspace.scheduledSends(), job.id)) continue;
            // A job whose stored row could not be removed was handed to the sender already.
            if (m_dispatchedScheduledSendIds.contains(job.id)) {
                std::vector<ScheduledSendJob> queue = m_workspace.scheduledSends();
                std::erase_if(queue, [&](const ScheduledSendJob& each) { return each.id == job.id; });
                m_workspace.setScheduledSends(std::move(queue));
                continue;
            }
            bool removed = true;
            try {
                auto work = [store = m_context.store(), id = job.id] { store->deleteScheduledSend(id); };
                co_await onWorker(work);
            } catch (const std::exception&) {
                removed = false;
            }
            if (!self) co_return;
            // Sent once only, even when the stored row comes back with the next reload.
            if (!removed) m_dispatchedScheduledSendIds.insert(job.id);
            std::vector<ScheduledSendJob> queue = m_workspace.scheduledSends();
            std::erase_if(queue, [&](const ScheduledSendJob& each) { return each.id == job.id; });
            m_workspace.setScheduledSends(std::move(queue));

            const std::optional<QString> failure = co_await sendOutgoingMessageOrFailure(job.draft);
            if (!self) co_return;
            if (failure) {
                m_context.showBanner(L10n::shared().t(QStringLiteral("定时邮件「%1」发送失败：%2"), qs(job.subject), *failure),
                                           true);
                co_await keepUnsentAsDraft(std::move(job.draft), std::move(job.existingDraftId));
            } else {
                co_await deleteDraftIfNeeded(std::move(job.existingDraftId));
            }
            if (!self) co_return;
            if (handle.isCancelled()) co_return; // the store is being replaced; the rest waits for the next start
        }

        std::vector<MailMessage> reminders;
        try {
            auto work = [store = m_context.store(), now] { return store->fetchDueSnoozedMessages(now); };
            reminders = co_await onWorker(work);
        } catch (const std::exception&) {
            reminders.clear(); // this pass raises no reminders
        }
        if (!self) co_return;
        std::vector<MailMessage> announced;
        for (const MailMessage& reminder : reminders) {
            bool cleared = true;
            try {
                auto work = [store = m_context.store(), id = reminder.id] { store->setMessageSnooze(id, std::nullopt); };
                co_await onWorker(work);
            } catch (const std::exception&) {
                cleared = false;
            }
            if (!self) co_return;
            // A snooze the store could not clear stays due there: announce it once only.
            const bool seenBefore = m_announcedUnclearedSnoozeIds.contains(reminder.id);
            if (cleared) {
                m_announcedUnclearedSnoozeIds.erase(reminder.id);
            } else {
                m_announcedUnclearedSnoozeIds.insert(reminder.id);
            }
            if (seenBefore) continue;

            const MessageMutationPatch unsnoozed{.snoozeUntil = std::optional<Date>()};
            m_context.applyMessagePatch(reminder.id, unsnoozed);
            if (m_preferences.enableNewMailNotifications()) m_context.desktop().notifications->notifySnoozeReminder(reminder);
            announced.push_back(reminder);
        }
        if (!announced.empty()) {
            m_context.rebuildMessageDerivedCaches();
            co_await m_context.refreshCounts();
            if (!self) co_return;
            m_context.showBanner(announced.size() == 1
                           ? L10n::shared().t(QStringLiteral("待办提醒：「%1」已到设定时间"), qs(announced.front().subject))
                           : L10n::shared().t(QStringLiteral("待办提醒：有 %1 封邮件已到设定时间"), announced.size()));
        }
    }
}

} // namespace tessary
