// Replacing the data directory: moving to another one and restoring from the backup folder (the
// figures, the backup and compaction are StorageArea's). Replacing the store stops the loops, waits
// for the store work already under way, and on failure puts the previous directory back.
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/StorageArea.h"
#include "ViewModels/SyncArea.h"

#include <QPointer>

#include <cstdlib>
#include <mutex>

namespace tessary {

namespace fs = std::filesystem;

struct MailViewModel::OpenedDataDirectory {
    MailWorkspace workspace;
    fs::path directory;
};

namespace {

using namespace std::chrono_literals;

constexpr auto storeWorkPollInterval = 20ms;
constexpr auto storeWorkWaitLimit = 60s;

QString describe(const std::exception& error) { return QString::fromUtf8(error.what()); }

std::mutex& configFileMutex() { return StorageArea::configFileMutex(); }

bool storageDirectoryFromEnvironment() {
    const char* value = std::getenv("TESSARY_STORAGE_DIR");
    return value && !QString::fromUtf8(value).trimmed().isEmpty();
}

} // namespace

MailViewModel::OpenedDataDirectory MailViewModel::openActiveDataDirectory() {
    OpenedDataDirectory opened;
    opened.workspace = MailWorkspace::openActiveDataFolder();
    opened.directory = StorageLocationManager::activeDataDirectory();
    return opened;
}

// ---- Closing, opening and replacing the data directory ---------------------------------------

QCoro::Task<> MailViewModel::closeDataDirectory() {
    struct Closing {
        std::shared_ptr<MailStore> store;
        std::shared_ptr<MailSyncEngine> engine;
    };
    auto closing = std::make_shared<Closing>(Closing{std::move(m_store), std::move(m_engine)});
    m_store.reset();
    m_engine.reset();
    // The engine's release waits for its connections to close: never on the GUI thread, and the
    // worker's copy of the work is the one that lets go.
    auto work = [closing] {
        closing->engine.reset();
        if (closing->store) closing->store->close();
        closing->store.reset();
    };
    co_await onWorker(work);
}

QCoro::Task<> MailViewModel::drainStoreWork() {
    QPointer<MailViewModel> self(this);
    co_await m_storeWork.stopAcceptingAndDrain();
    if (!self) co_return;
    // Work that holds no token still holds the store or the engine while it runs (the pool's
    // copy of its lambda, a push left to finish on its own): wait until only the view model and
    // the engine hold them. Something that never lets go must not keep the switch waiting forever.
    const auto storeInUse = [this] {
        const long baseline = m_engine ? 2 : 1; // the view model, and the engine's own reference
        return (m_store && m_store.use_count() > baseline) || (m_engine && m_engine.use_count() > 1);
    };
    TaskHandle pause;
    for (auto waited = 0ms; storeInUse() && waited < storeWorkWaitLimit; waited += storeWorkPollInterval) {
        co_await pause.sleepFor(storeWorkPollInterval);
        if (!self) co_return;
    }
}

void MailViewModel::adoptDataDirectory(OpenedDataDirectory opened) {
    adoptWorkspace(std::move(opened.workspace));
    m_storage->setActiveStorageDirectory(std::move(opened.directory));
    m_reader->setSelectedMessageId(std::nullopt);
    m_reader->setSelectedMessageDetail(std::nullopt);
    m_list->setMessageMutationPatches({});
    m_navigation->returnToUnifiedInbox();
}

void MailViewModel::restartBackgroundLoops() {
    restartIMAPIdleWatchers();
    restartAutoSyncScheduler();
    m_sending->startScheduledSendDispatcher();
}

QCoro::Task<bool> MailViewModel::reopenPreviousDataDirectory(TessaryStorageConfig previousConfig) {
    QPointer<MailViewModel> self(this);
    if (m_store) co_return false;
    previousConfig.autoBackupToICloud = m_storage->autoBackupToICloud();
    try {
        auto work = [previousConfig] {
            {
                std::lock_guard lock(configFileMutex());
                if (StorageLocationManager::loadConfig() != previousConfig) StorageLocationManager::saveConfig(previousConfig);
            }
            return std::pair(std::make_shared<MailStore>(), StorageLocationManager::activeDataDirectory());
        };
        auto [store, directory] = co_await onWorker(work);
        if (!self) co_return false;
        // The vault in use is still the previous directory's.
        adoptWorkspace(MailWorkspace::over(std::move(store), m_secretStore));
        m_storage->setActiveStorageDirectory(std::move(directory));
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<> MailViewModel::switchStorageDirectory(fs::path target, bool migrateExisting) {
    QPointer<MailViewModel> self(this);
    if (m_storage->isBusyStorageOperation()) co_return;
    if (storageDirectoryFromEnvironment()) {
        // The store would reopen in the variable's directory while the configuration names the new one.
        m_presentation->showBanner(
            L10n::shared().pick(
                QStringLiteral("数据目录由环境变量 TESSARY_STORAGE_DIR 指定，无法在应用内切换"),
                QStringLiteral("The data folder is set by TESSARY_STORAGE_DIR and cannot be changed here"),
                QStringLiteral(
                    "データフォルダーは TESSARY_STORAGE_DIR で指定されているため、ここでは変更できません")),
            true);
        co_return;
    }
    m_storage->setIsBusyStorageOperation(true);
    const fs::path source = m_storage->activeStorageDirectory();
    m_sync->stopBackgroundSyncTasks();
    co_await drainStoreWork();
    if (!self) co_return;

    const QString failureRow = QStringLiteral("切换目录失败：%1");
    auto finishWithFailure = [this](const QString& text) {
        m_storeWork.resumeAccepting();
        restartBackgroundLoops();
        m_presentation->showBanner(text, true);
        m_storage->setIsBusyStorageOperation(false);
    };

    std::optional<TessaryStorageConfig> previousConfig;
    QString failure;
    try {
        auto work = [source, target, migrateExisting, store = m_store] {
            std::lock_guard lock(configFileMutex());
            TessaryStorageConfig before = StorageLocationManager::loadConfig();
            StorageLocationManager::migrateData(source, target, migrateExisting, store.get());
            return before;
        };
        previousConfig = co_await onWorker(work);
    } catch (const std::exception& error) {
        // Not only the library's errors: the folder and file work fails with std::filesystem's.
        failure = describe(error);
    }
    if (!self) co_return;
    if (!previousConfig) {
        // The configuration is written last, so the old directory and the open store are untouched.
        finishWithFailure(L10n::shared().t(failureRow, failure));
        co_return;
    }

    co_await closeDataDirectory();
    if (!self) co_return;
    std::optional<OpenedDataDirectory> opened;
    try {
        auto open = [] { return openActiveDataDirectory(); };
        opened = co_await onWorker(open);
    } catch (const std::exception& error) {
        // Not only the library's errors: the folder and file work fails with std::filesystem's.
        failure = describe(error);
    }
    if (!self) co_return;
    if (!opened) {
        const bool restored = co_await reopenPreviousDataDirectory(*previousConfig);
        if (!self) co_return;
        finishWithFailure(L10n::shared().t(restored ? QStringLiteral("切换目录失败：%1；已恢复原来的数据目录") : failureRow, failure));
        co_return;
    }

    adoptDataDirectory(std::move(*opened));
    m_storeWork.resumeAccepting();
    co_await reloadAll(true);
    if (!self) co_return;
    restartBackgroundLoops();
    m_presentation->showBanner(migrateExisting ? QStringLiteral("已迁移全部数据并切换保存目录")
                                               : QStringLiteral("已切换至新保存目录（未迁移旧数据）"));
    m_storage->setIsBusyStorageOperation(false);
}

QCoro::Task<> MailViewModel::restoreNowFromICloud() {
    QPointer<MailViewModel> self(this);
    if (m_storage->isBusyStorageOperation()) co_return;
    const std::optional<fs::path> folder = m_storage->backupFolder();
    if (!folder) {
        m_presentation->showBanner(L10n::shared().t(QStringLiteral("请先选择备份文件夹")), true);
        co_return;
    }
    m_storage->setIsBusyStorageOperation(true);
    m_sync->stopBackgroundSyncTasks();
    co_await drainStoreWork();
    if (!self) co_return;
    auto readConfig = [] {
        std::lock_guard lock(configFileMutex());
        return StorageLocationManager::loadConfig();
    };
    const TessaryStorageConfig previousConfig = co_await onWorker(readConfig);
    if (!self) co_return;
    co_await closeDataDirectory();
    if (!self) co_return;

    std::optional<ICloudBackupSummary> summary;
    std::optional<OpenedDataDirectory> opened;
    QString failure;
    try {
        auto restore = [directory = m_storage->activeStorageDirectory(), folder] {
            return StorageLocationManager::restoreFromICloud(directory, folder);
        };
        summary = co_await onWorker(restore);
        auto open = [] { return openActiveDataDirectory(); };
        if (self) opened = co_await onWorker(open);
    } catch (const std::exception& error) {
        // Not only the library's errors: the folder and file work fails with std::filesystem's.
        failure = describe(error);
    }
    if (!self) co_return;

    if (opened) {
        adoptDataDirectory(std::move(*opened));
        m_storeWork.resumeAccepting();
        co_await reloadAll(true);
        if (!self) co_return;
        restartBackgroundLoops();
        m_presentation->showBanner(L10n::shared().t(QStringLiteral("已从备份文件夹恢复 %1 个邮箱账号与 %2 封邮件"),
                                                    summary->accountCount, summary->messageCount));
        m_storage->setIsBusyStorageOperation(false);
        co_return;
    }

    // The restore copies all or nothing, so the directory still holds the previous data unless
    // only the opening failed; either way it is opened again with the vault in use.
    const bool restored = co_await reopenPreviousDataDirectory(previousConfig);
    if (!self) co_return;
    m_storeWork.resumeAccepting();
    restartBackgroundLoops();
    const bool previousDataBack = restored && !summary;
    m_presentation->showBanner(L10n::shared().t(previousDataBack ? QStringLiteral("从备份文件夹恢复失败：%1；已恢复原来的数据目录")
                                                                 : QStringLiteral("从备份文件夹恢复失败：%1"),
                                                failure),
                               true);
    m_storage->setIsBusyStorageOperation(false);
}

} // namespace tessary
