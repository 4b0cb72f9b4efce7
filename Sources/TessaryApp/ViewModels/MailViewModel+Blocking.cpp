// Blocking a sender or a whole domain with a rule that files their mail into Junk, and exporting
// messages as .eml files.
#include "ViewModels/MailViewModel.h"

#include "MIME/MIMEBuilder.h"
#include "Platform/Files.h"
#include "Platform/Graphemes.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <filesystem>

namespace tessary {

namespace {

// "/" and ":" become "-", then the text is trimmed.
std::string cleanedSubject(const std::string& subject) {
    std::string cleaned = subject;
    // Works byte by byte, which is sound for UTF-8 because these ASCII values never occur inside a
    // multi-byte character. "Re: Q1/Q2 " becomes "Re- Q1-Q2".
    std::replace(cleaned.begin(), cleaned.end(), '/', '-');
    std::replace(cleaned.begin(), cleaned.end(), ':', '-');
    return text::trimmed(cleaned);
}

// Cuts by grapheme cluster and not by byte, so an emoji or an accented letter is never split.
std::string firstGraphemes(std::string_view text, std::size_t count) {
    const auto clusters = text::graphemeClusters(text);
    if (clusters.size() <= count) return std::string(text);
    // The clusters are views into the text, so the start of cluster number count marks the cut.
    // With 70 clusters and a count of 60, clusters[60] is the 61st and the first 60 remain. The
    // size check above keeps the index in range.
    const char* end = clusters[count].data();
    return std::string(text.data(), static_cast<std::size_t>(end - text.data()));
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

} // namespace

// The fallback stem applies when the subject is empty or blank after cleaning; a subject of just
// "/" gives "-.eml".
QString MailViewModel::suggestedExportFileName(const std::string& subject) {
    const std::string cleaned = cleanedSubject(subject);
    const std::string stem = cleaned.empty() ? std::string("Tessary-Export") : firstGraphemes(cleaned, 60);
    return QString::fromStdString(stem + ".eml");
}

// The name must end in the four characters ".eml", because the batch export strips exactly four
// before adding a number.
QString MailViewModel::batchExportFileName(const MailMessage& message) {
    const std::string cleaned = cleanedSubject(message.subject);
    const std::string stem = cleaned.empty() ? std::string("Mail") : firstGraphemes(cleaned, 48);
    // Converts seconds to milliseconds, so 1.5 becomes 1500. The day is in local time and can
    // differ from the UTC day around midnight.
    const QString day = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(message.date.secondsSince1970 * 1000.0))
                            .toString(QStringLiteral("yyyy-MM-dd"));
    return day + u'_' + QString::fromStdString(stem) + QStringLiteral(".eml");
}

// Stores the rule first and only then moves or deletes the given message, so a failure to save the
// rule leaves the message where it is.
QCoro::Task<> MailViewModel::blockSender(MailMessage message, bool entireDomain) {
    if (!m_store) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    const std::string address = text::lowercased(text::trimmed(message.from.address));
    std::string keyword = address;
    std::string label = address;
    if (entireDomain) {
        if (const auto at = address.rfind('@'); at != std::string::npos) {
            keyword = address.substr(at);
            label = "域名 " + keyword;
        }
    }
    // A message without a sender address gets no rule and is not moved.
    if (keyword.empty()) co_return;
    std::optional<MailFolder> target;
    if (const auto folders = m_foldersByAccount.find(message.accountId); folders != m_foldersByAccount.end()) {
        // The order is the preference: junk wins, and trash is used only when the message's
        // account has no junk folder. If neither exists, target stays empty and the rule deletes.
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
        .name = "拒收黑名单：" + label,
        .isEnabled = true,
        .accountId = std::nullopt,
        .matchField = MailRuleField::from,
        .matchMode = MailRuleMatchMode::any,
        .matchKeyword = keyword,
        .action = target ? MailRuleAction::moveToFolder : MailRuleAction::delete_,
        .targetFolderId = target ? std::optional<std::string>(target->id) : std::nullopt,
        .createdAt = Date::now(),
    };
    QPointer<MailViewModel> self(this);
    try {
        // Saving and reading back happen in one job, so setRules receives the list as stored, with
        // the new rule in it.
        auto work = [store = m_store, rule] {
            store->upsertRule(rule);
            return store->fetchRules();
        };
        auto rules = co_await onWorker(work);
        if (!self) co_return;
        setRules(std::move(rules));
    } catch (const std::exception& error) {
        if (self) showBanner(QStringLiteral("加入黑名单失败：") + QString::fromUtf8(error.what()), true);
        co_return;
    }
    // Gives the present message the same treatment the rule prescribes.
    if (target) {
        co_await moveMessage(message, *target);
    } else {
        co_await deleteMessage(message);
    }
    if (!self) co_return;
    showBanner(QStringLiteral("已将「") + QString::fromStdString(label) + QStringLiteral("」加入拒收黑名单，后续新邮件将自动拦截"));
}

void MailViewModel::exportMessageToEML(const MailMessage& message) {
    // The lambda captures nothing and takes its state as parameters, because parameters are copied
    // into the coroutine frame while captures would die with the temporary lambda at the first
    // suspension. The task is discarded, so the caller neither waits nor learns the outcome.
    [](QPointer<MailViewModel> self, MailMessage message) -> QCoro::Task<> {
        if (!self) co_return;
        // The export uses the hydrated copy, as a list row may lack its body.
        const MailMessage full = co_await self->hydrateMessageIfNeeded(message);
        if (!self) co_return;
        const Bytes bytes = MIMEBuilder::exportEML(full);
        const auto location = self->m_desktop.chooseSaveLocation(suggestedExportFileName(full.subject));
        if (!location || location->isEmpty()) co_return;
        try {
            files::atomicWrite(std::filesystem::path(location->toStdString()), bytes);
        } catch (const std::exception& error) {
            self->showBanner(QStringLiteral("导出 .eml 失败：") + QString::fromUtf8(error.what()), true);
            co_return;
        }
        self->showBanner(QStringLiteral("已导出标准邮件文件「") + fileNameOf(*location) + QStringLiteral("」"));
    }(this, message);
}

void MailViewModel::batchExportCheckedToEML() {
    std::vector<MailMessage> chosen;
    for (const MailMessage& row : m_messages) {
        if (m_checkedMessageIds.contains(row.id)) chosen.push_back(row);
    }
    // Tested before the dialog, so no folder is asked for when nothing is checked. Cancelling the
    // dialog keeps the checks.
    if (chosen.empty()) return;
    const auto folder = m_desktop.chooseFolder(QStringLiteral("选择批量导出 .eml 归档目录"), QStringLiteral("导出至此文件夹"));
    if (!folder || folder->isEmpty()) return;
    [](QPointer<MailViewModel> self, std::vector<MailMessage> chosen, QString folder) -> QCoro::Task<> {
        const std::filesystem::path directory(folder.toStdString());
        int exported = 0;
        for (std::size_t position = 0; position < chosen.size(); ++position) {
            // If the view model goes away the export stops here; files already written stay.
            if (!self) co_return;
            const MailMessage full = co_await self->hydrateMessageIfNeeded(chosen[position]);
            if (!self) co_return;
            const Bytes bytes = MIMEBuilder::exportEML(full);
            const QString name = batchExportFileName(full);
            // An existing file is never replaced: the position, then further numbers, tell them apart.
            std::string fileName = name.toStdString();
            // Numbering starts at the one-based position: if the third message's "X.eml" exists,
            // "X_3.eml" is tried, then "X_4.eml". Each try starts from the original name, so
            // numbers do not pile up.
            for (std::size_t suffix = position + 1; std::filesystem::exists(directory / fileName); ++suffix) {
                fileName = (name.chopped(4) + u'_' + QString::number(suffix) + QStringLiteral(".eml")).toStdString();
            }
            try {
                files::writeNewFile(directory, fileName, stringViewFromBytes(bytes));
                ++exported;
            } catch (const std::exception&) {
                // That file is left out of the count; the others go on.
            }
        }
        if (!self) co_return;
        // The checks are cleared even when some files failed; the banner's count shows it, for
        // example 2 after three were chosen and one failed.
        self->setCheckedMessageIds({});
        self->setIsSelectionMode(false);
        self->showBanner(QStringLiteral("已批量导出 ") + QString::number(exported) + QStringLiteral(" 封 .eml 邮件至「") +
                         fileNameOf(folder) + QStringLiteral("」"));
    }(this, std::move(chosen), *folder);
}

} // namespace tessary
