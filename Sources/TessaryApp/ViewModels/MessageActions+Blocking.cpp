// Blocking a sender or a whole domain with a rule that files their mail into Junk, and exporting
// messages as .eml files.
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"

#include "Localization/L10n.h"
#include "MIME/MIMEBuilder.h"
#include "Platform/FileNames.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/ExportFileNames.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/WorkspaceArea.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <filesystem>

namespace tessary {

namespace {

// The name a blocking rule is stored under, as the rules page then shows and the user may rename
// it: a stored value, written the same in every language, not a text looked up at display time.
constexpr std::string_view kBlockRuleNamePrefix = "拒收黑名单：";
constexpr std::string_view kDomainLabelPrefix = "域名 ";

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Rule keywords are split at these separators and matched as substrings of the sender's name and
// address: a keyword holding one, or white space, or nothing but "@", an address without "@" (a
// bare "a" is in nearly every name) or a domain without a dot would catch nearly every sender of
// every account.
bool isBlockableKeyword(std::string_view keyword, bool isDomain) {
    if (keyword.empty() || keyword == "@" || keyword.find('@') == std::string_view::npos) return false;
    if (text::containsAny(keyword, {",", ";", "\xEF\xBC\x8C", "\xEF\xBC\x9B"})) return false; // also full-width ，；
    for (std::size_t i = 0; i < keyword.size();) {
        if (text::isWhitespaceOrNewline(text::nextCodePoint(keyword, i))) return false;
    }
    return !isDomain || keyword.find('.') != std::string_view::npos;
}

} // namespace

QString MessageActions::suggestedExportFileName(const std::string& subject) {
    return QString::fromStdString(subjectFileName(subject, "Tessary-Export", 60));
}

QString MessageActions::batchExportFileName(const MailMessage& message) {
    const QString day = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(message.date.secondsSince1970 * 1000.0))
                            .toString(QStringLiteral("yyyy-MM-dd"));
    return QString::fromStdString(subjectFileName(message.subject, "Mail", 48, day.toStdString() + "_"));
}

QCoro::Task<> MessageActions::blockSender(MailMessage message, bool entireDomain) {
    if (!m_context.store()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const std::string address = text::lowercased(text::trimmed(message.from.address));
    std::string keyword = address;
    std::string label = address;
    bool isDomain = false;
    if (entireDomain) {
        // Without "@" there is no domain: the keyword stays the bare address and is refused.
        if (const auto at = address.rfind('@'); at != std::string::npos) {
            keyword = address.substr(at);
            label = std::string(kDomainLabelPrefix).append(keyword);
        }
        isDomain = true;
    }
    if (!isBlockableKeyword(keyword, isDomain)) {
        m_presentation.showBanner(QStringLiteral("无法屏蔽此地址：包含分隔符或空白"), true);
        co_return;
    }
    std::optional<MailFolder> target;
    const FoldersByAccount& byAccount = m_accounts.foldersByAccount();
    if (const auto folders = byAccount.find(message.accountId); folders != byAccount.end()) {
        for (FolderRole role : {FolderRole::junk, FolderRole::trash}) {
            const auto found = std::find_if(folders->second.begin(), folders->second.end(),
                                            [&](const MailFolder& folder) { return folder.role == role; });
            if (found != folders->second.end()) {
                target = *found;
                break;
            }
        }
    }
    const MailRule rule{
        .id = Uuid::random(),
        .name = std::string(kBlockRuleNamePrefix).append(label),
        .isEnabled = true,
        .accountId = std::nullopt,
        .matchField = MailRuleField::from,
        .matchMode = MailRuleMatchMode::any,
        .matchKeyword = keyword,
        .action = target ? MailRuleAction::moveToFolder : MailRuleAction::delete_,
        .targetFolderId = target ? std::optional<std::string>(target->id) : std::nullopt,
        .createdAt = Date::now(),
    };
    QPointer<MessageActions> self(this);
    try {
        auto work = [store = m_context.store(), rule] {
            store->upsertRule(rule);
            return store->fetchRules();
        };
        auto rules = co_await onWorker(work);
        if (!self) co_return;
        m_workspace.setRules(std::move(rules));
    } catch (const TessaryError& error) {
        if (self) m_presentation.showBanner(L10n::shared().t(QStringLiteral("加入黑名单失败：%1"), failureText(error)), true);
        co_return;
    }
    if (target) {
        co_await moveMessage(message, *target);
    } else {
        co_await deleteMessage(message);
    }
    if (!self) co_return;
    const QString blocked = isDomain ? L10n::shared().t(QStringLiteral("域名 %1"), keyword) : QString::fromStdString(keyword);
    m_presentation.showBanner(L10n::shared().t(QStringLiteral("已将「%1」加入拒收黑名单，后续新邮件将自动拦截"), blocked));
}

void MessageActions::exportMessageToEML(const MailMessage& message) {
    [](QPointer<MessageActions> self, MailMessage message) -> QCoro::Task<> {
        if (!self) co_return;
        const MailMessage full = co_await self->m_context.hydrateMessageIfNeeded(message);
        if (!self) co_return;
        const Bytes bytes = MIMEBuilder::exportEML(full);
        const auto location = self->m_context.desktop().chooseSaveLocation(suggestedExportFileName(full.subject));
        if (!location || location->isEmpty()) co_return;
        try {
            files::atomicWrite(std::filesystem::path(location->toStdString()), bytes);
        } catch (const std::exception& error) {
            // The file calls fail with std::system_error, not one of the library's errors.
            self->m_presentation.showBanner(L10n::shared().t(QStringLiteral("导出 .eml 失败：%1"), QString::fromUtf8(error.what())), true);
            co_return;
        }
        self->m_presentation.showBanner(L10n::shared().t(QStringLiteral("已导出标准邮件文件「%1」"), fileNameOf(*location)));
    }(this, message);
}

void MessageActions::batchExportCheckedToEML() {
    std::vector<MailMessage> chosen;
    for (const MailMessage& row : m_list.messages()) {
        if (m_list.checkedMessageIds().contains(row.id)) chosen.push_back(row);
    }
    if (chosen.empty()) return;
    const auto folder = m_context.desktop().chooseFolder(QStringLiteral("选择批量导出 .eml 归档目录"), QStringLiteral("导出至此文件夹"));
    if (!folder || folder->isEmpty()) return;
    [](QPointer<MessageActions> self, std::vector<MailMessage> chosen, QString folder) -> QCoro::Task<> {
        const std::filesystem::path directory(folder.toStdString());
        int exported = 0;
        QString failure; // the first write that failed
        for (std::size_t position = 0; position < chosen.size(); ++position) {
            if (!self) co_return;
            const MailMessage full = co_await self->m_context.hydrateMessageIfNeeded(chosen[position]);
            if (!self) co_return;
            const Bytes bytes = MIMEBuilder::exportEML(full);
            const std::string name = batchExportFileName(full).toStdString();
            // An existing file is never replaced: the position, then further numbers, tell them apart.
            auto nameFor = [&](int attempt) {
                return attempt == 0 ? name : files::fittedFileName(name, "_" + std::to_string(position + attempt));
            };
            try {
                files::writeUnderFreeName(directory, nameFor, stringViewFromBytes(bytes));
                ++exported;
            } catch (const std::exception& error) {
                // The file calls fail with std::system_error, not one of the library's errors.
                if (failure.isEmpty()) failure = QString::fromUtf8(error.what());
            }
        }
        if (!self) co_return;
        self->m_list.setCheckedMessageIds({});
        self->m_list.setIsSelectionMode(false);
        const QString banner =
            failure.isEmpty()
                ? L10n::shared().t(QStringLiteral("已批量导出 %1 封 .eml 邮件至「%2」"), exported, fileNameOf(folder))
                : L10n::shared().t(QStringLiteral("已批量导出 %1 封 .eml 邮件至「%2」；导出 .eml 失败：%3"), exported,
                                   fileNameOf(folder), failure);
        self->m_presentation.showBanner(banner, !failure.isEmpty());
    }(this, std::move(chosen), *folder);
}

} // namespace tessary
