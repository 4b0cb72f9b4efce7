// Colour labels, snooze times and private notes: personal annotations kept in the local store
// only, never sent to a server.
#include "ViewModels/MessageActions.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"

#include <QPointer>

namespace tessary {

namespace {

// The label's name in the language in effect.
QString labelName(MailLabelColor label) { return localizedName(label); }

} // namespace

// The shared tail of the three single-message changes: the first row, the reader and the patch
// follow the stored value.
void MessageActions::applyAnnotation(const std::string& messageId, const MessageMutationPatch& change) {
    m_list.patchRow(messageId, [&](MailMessage& row) { change.applyTo(row); });
    // The reader may have moved on to another message while the store was writing, so the ids are
    // compared before its detail is touched. The detail is changed as a copy and handed back
    // through the setter.
    if (m_reader.selectedMessageDetail() && m_reader.selectedMessageDetail()->id == messageId) {
        MailMessage detail = *m_reader.selectedMessageDetail();
        change.applyTo(detail);
        m_reader.setSelectedMessageDetail(std::move(detail));
    }
    // Recorded even when neither the list nor the reader holds the message.
    recordMutationPatch(messageId, change);
}

// The to-do view lists by these annotations, so it is loaded again; elsewhere the caches follow.
// Then the sidebar's counts.
QCoro::Task<> MessageActions::followAnnotationChange() {
    QPointer<MessageActions> self(this);
    if (m_navigation.selection().kind() == SidebarSelection::Kind::todoReminders) {
        co_await m_context.reloadMessages();
    } else {
        m_context.rebuildMessageDerivedCaches();
    }
    if (!self) co_return;
    co_await refreshSidebarCountsOnly();
}

// Without a label the message's colour is cleared. This and the two methods below just describe
// the change; runLocalChange writes it on a worker, then runs patchRows, follow and the banner in
// that order. No push is given, so nothing goes to the server.
QCoro::Task<> MessageActions::setLabel(std::optional<MailLabelColor> label, MailMessage message) {
    if (!m_context.store()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    // The write captures the store and the id by value because it runs on a worker, apart from the
    // area. patchRows and follow capture the bare this: runLocalChange calls them after checking
    // that the area still exists.
    LocalChange change{
        .write = [store = m_context.store(), id = message.id, label] { store->setMessageLabel(id, label); },
        .failureRow = QStringLiteral("设置标签失败：%1"),
        .patchRows = [this, id = message.id, label] {
            applyAnnotation(id, {.colorLabel = label});
        },
        .follow = [this] { return followAnnotationChange(); },
        .banner = label ? L10n::shared().t(QStringLiteral("已标记为「%1」"), labelName(*label))
                        : QStringLiteral("已清除颜色标签"),
    };
    co_await runLocalChange(std::move(change));
}

// Without a time the reminder is cleared. The time is not compared with the present, so one
// already past is stored as given.
QCoro::Task<> MessageActions::snoozeMessage(MailMessage message, std::optional<Date> until) {
    if (!m_context.store()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    LocalChange change{
        .write = [store = m_context.store(), id = message.id, until] { store->setMessageSnooze(id, until); },
        .failureRow = QStringLiteral("设置稍后提醒失败：%1"),
        .patchRows = [this, id = message.id, until] {
            applyAnnotation(id, {.snoozeUntil = until});
        },
        .follow = [this] { return followAnnotationChange(); },
        .banner = until ? L10n::shared().t(QStringLiteral("已设为稍后提醒（%1）"), MailDateFormatter::fullDateTime(*until))
                        : QStringLiteral("已清除待办提醒"),
    };
    co_await runLocalChange(std::move(change));
}

QCoro::Task<> MessageActions::saveNote(std::optional<QString> note, MailMessage message) {
    if (!m_context.store()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    std::optional<std::string> normalized;
    if (note) {
        // A note of nothing but white space counts as no note: "  call back " is stored as "call
        // back", while "   " leaves normalized empty and clears the stored note. The banner goes
        // by normalized too, so a blank note is reported as cleared.
        std::string trimmed = text::trimmed(note->toStdString());
        if (!trimmed.empty()) normalized = std::move(trimmed);
    }
    LocalChange change{
        .write = [store = m_context.store(), id = message.id, normalized] { store->setMessageNote(id, normalized); },
        .failureRow = QStringLiteral("保存备注失败：%1"),
        .patchRows = [this, id = message.id, normalized] {
            applyAnnotation(id, {.privateNote = normalized});
        },
        .follow = [this] { return followAnnotationChange(); },
        .banner = normalized ? QStringLiteral("已保存邮件私人备注") : QStringLiteral("已清除邮件备注"),
    };
    co_await runLocalChange(std::move(change));
}

QCoro::Task<> MessageActions::batchSetLabelChecked(std::optional<MailLabelColor> label) {
    if (!m_context.store()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    std::vector<std::string> ids;
    // The ids are gathered from the loaded rows, so a checked id without a row is left out. They
    // are fixed before the write starts; boxes ticked while it runs do not join the change.
    for (const MailMessage& row : m_list.messages()) {
        if (m_list.checkedMessageIds().contains(row.id)) ids.push_back(row.id);
    }
    if (ids.empty()) co_return;
    // One store call covers the whole batch, so its failure shows a single banner, and none of the
    // rows, patches or checkmarks below are touched.
    LocalChange change{
        .write = [store = m_context.store(), ids, label] { store->batchSetMessagesLabel(ids, label); },
        .failureRow = QStringLiteral("批量标记标签失败：%1"),
        .patchRows = [this, ids, label] {
            // A set, because membership is tested for every loaded row and once more for the
            // message in the reader.
            const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
            const MessageMutationPatch change{.colorLabel = label};
            // Patches are recorded for each id, whether or not its row is still loaded by the time
            // the write is done.
            for (const std::string& id : idSet) recordMutationPatch(id, change);
            m_list.patchRows([&](const MailMessage& row) { return idSet.contains(row.id); },
                              [&](MailMessage& row) { change.applyTo(row); });
            if (m_reader.selectedMessageDetail() && idSet.contains(m_reader.selectedMessageDetail()->id)) {
                MailMessage detail = *m_reader.selectedMessageDetail();
                change.applyTo(detail);
                m_reader.setSelectedMessageDetail(std::move(detail));
            }
            // Reached only after the store accepted the change: a failed write leaves the
            // checkmarks and the selection mode in place, ready for another try.
            m_list.setCheckedMessageIds({});
            m_list.setIsSelectionMode(false);
        },
        .follow = [this] { return followAnnotationChange(); },
        .banner = label ? L10n::shared().t(QStringLiteral("已将选中的 %1 封邮件标记为「%2」"), ids.size(), labelName(*label))
                        : QStringLiteral("已清除选中邮件的颜色标签"),
    };
    co_await runLocalChange(std::move(change));
}

} // namespace tessary
