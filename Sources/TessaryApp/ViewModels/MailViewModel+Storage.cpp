// The data directory: its figures, the automatic-backup switch, compaction, the cloud-folder
// backup and restore, and moving to another directory. Replacing the store stops the loops, waits
// for the store work already under way, and on failure puts the previous directory back.
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include "Localization/L10n.h"
#include "Platform/Format.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/StorageArea.h"
#include "ViewModels/SyncArea.h"

#include <QPointer>
#include <QSettings>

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

// Every read-modify-write of "storage-config.json" holds this, so the switch's new directory, the
// backup date and the automatic-backup flag never overwrite one another.
std::mutex& configFileMutex() {
    static std::mutex mutex;
    return mutex;
}

// Automatic-backup writes run on the pool and may finish out of order; only the newest is kept.
std::uint64_t nextAutoBackupWrite = 0;
std::uint64_t newestAutoBackupWritten = 0; // guarded by configFileMutex

bool storageDirectoryFromEnvironment() {
    const char* value = std::getenv("TESSARY_STORAGE_DIR");
    return value && !QString::fromUtf8(value).trimmed().isEmpty();
}

// The path with "." and ".." removed and without a trailing separator.
std::string standardizedPath(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

QString fileSizeText(std::int64_t bytes) { return QString::fromStdString(format::fileSize(bytes)); }

constexpr auto backupFolderKey = "tessary.backupFolder";

} // namespace

MailViewModel::OpenedDataDirectory MailViewModel::openActiveDataDirectory() {
    OpenedDataDirectory opened;
    opened.workspace = MailWorkspace::openActiveDataFolder();
    opened.directory = StorageLocationManager::activeDataDirectory();
    return opened;
}

// ---- Figures and the automatic-backup switch ------------------------------------------------

bool MailViewModel::isUsingCustomStorage() const {
    return standardizedPath(m_storage->activeStorageDirectory()) !=
           standardizedPath(StorageLocationManager::defaultApplicationSupportDirectory());
}

// The chosen backup folder stands where the cloud-drive folder stands elsewhere.
bool MailViewModel::isUsingICloudAsLiveDirectory() const {
    const auto& folder = m_storage->backupFolder();
    return folder && standardizedPath(m_storage->activeStorageDirectory()) == standardizedPath(*folder);
}

void MailViewModel::refreshStorageStats() {
    struct Figures {
        fs::path directory;
        std::optional<std::int64_t> usage;
        std::optional<ICloudBackupSummary> summary;
    };
    [](QPointer<MailViewModel> self, std::optional<fs::path> backupFolder) -> QCoro::Task<> {
        auto work = [backupFolder] {
            Figures measured;
            measured.directory = StorageLocationManager::activeDataDirectory();
            try {
                measured.usage = StorageLocationManager::directoryDataSize(measured.directory);
            } catch (const std::exception&) {
                // An unreadable folder keeps the previous figure.
            }
            try {
                if (backupFolder) measured.summary = StorageLocationManager::inspectICloudBackup(backupFolder);
            } catch (const std::exception&) {
            }
            return measured;
        };
        const Figures figures = co_await onWorker(work);
        // A manifest read before another folder was chosen describes that one.
        if (!self || self->m_storage->backupFolder() != backupFolder) co_return;
        self->m_storage->setActiveStorageDirectory(figures.directory);
        if (figures.usage) self->m_storage->setStorageUsageBytes(*figures.usage);
        self->m_storage->setICloudBackupSummary(figures.summary);
    }(QPointer<MailViewModel>(this), m_storage->backupFolder());
}

StorageArea::StorageArea() : m_activeStorageDirectory(StorageLocationManager::activeDataDirectory()) {
    try {
        m_autoBackupToICloud = StorageLocationManager::loadConfig().autoBackupToICloud;
    } catch (const std::exception&) {
        m_autoBackupToICloud = false;
    }
    const QString folder = QSettings().value(QString::fromUtf8(backupFolderKey)).toString();
    if (!folder.trimmed().isEmpty()) m_backupFolder = fs::path(folder.toStdString());
}

void StorageArea::setBackupFolder(fs::path folder) {
    QSettings().setValue(QString::fromUtf8(backupFolderKey), QString::fromStdString(folder.string()));
    if (m_backupFolder == folder) return;
    m_backupFolder = std::move(folder);
    // The summary shown was the previous folder's; the next refresh reads this one's.
    m_iCloudBackupSummary.reset();
    emit changed();
}

bool StorageArea::isBackupFolderAvailable() const {
    std::error_code error;
    return m_backupFolder && fs::is_directory(*m_backupFolder, error);
}

void StorageArea::setAutoBackupToICloud(bool enabled) {
    const bool differs = m_autoBackupToICloud != enabled;
    m_autoBackupToICloud = enabled;
    if (differs) emit changed();
    const std::uint64_t write = ++nextAutoBackupWrite;
    // A failed write is not reported: the switch keeps its value for this run.
    [](std::uint64_t write, bool enabled) -> QCoro::Task<> {
        auto work = [write, enabled] {
            std::lock_guard lock(configFileMutex());
            if (write < newestAutoBackupWritten) return;
            newestAutoBackupWritten = write;
            try {
                TessaryStorageConfig config = StorageLocationManager::loadConfig();
                config.autoBackupToICloud = enabled;
                StorageLocationManager::saveConfig(config);
            } catch (const std::exception&) {
            }
        };
        co_await onWorker(work);
    }(write, enabled);
}

// ---- Backup and compaction ------------------------------------------------------------------

QCoro::Task<> MailViewModel::backupNowToICloud(bool silent) {
    QPointer<MailViewModel> self(this);
    if (!m_store || m_storage->isBusyStorageOperation()) co_return;
    const std::optional<fs::path> folder = m_storage->backupFolder();
    if (!folder) {
        if (!silent) m_presentation->showBanner(L10n::shared().t(QStringLiteral("请先选择备份文件夹")), true);
        co_return;
    }
    auto work = beginStoreWork();
    if (!work) co_return;
    m_storage->setIsBusyStorageOperation(true);
    std::optional<ICloudBackupSummary> summary;
    QString failure;
    try {
        auto work = [store = m_store, source = m_storage->activeStorageDirectory(), folder] {
            std::lock_guard lock(configFileMutex());
            return StorageLocationManager::backupToICloud(*store, source, folder);
        };
        summary = co_await onWorker(work);
    } catch (const std::exception& error) {
        // Not only the library's errors: the folder and file work fails with std::filesystem's.
        failure = describe(error);
    }
    if (!self) co_return;
    if (summary) {
        if (m_storage->backupFolder() == folder) m_storage->setICloudBackupSummary(summary);
        if (!silent) {
            m_presentation->showBanner(L10n::shared().t(QStringLiteral("已备份 %1 个邮箱账号、%2 封邮件与模板至备份文件夹"),
                                                        summary->accountCount, summary->messageCount));
        }
    } else if (!silent) {
        m_presentation->showBanner(L10n::shared().t(QStringLiteral("备份失败：%1"), failure), true);
    }
    m_storage->setIsBusyStorageOperation(false);
}

QCoro::Task<> MailViewModel::compactLocalDatabase() {
    QPointer<MailViewModel> self(this);
    if (!m_store || m_storage->isBusyStorageOperation()) co_return;
    auto work = beginStoreWork();
    if (!work) co_return;
    m_storage->setIsBusyStorageOperation(true);
    std::optional<MailStore::CompactionResult> result;
    QString failure;
    try {
        auto work = [store = m_store] { return store->vacuumAndCompact(); };
        result = co_await onWorker(work);
    } catch (const TessaryError& error) {
        failure = describe(error);
    }
    if (!self) co_return;
    const L10n& l10n = L10n::shared();
    if (result) {
        refreshStorageStats();
        const std::int64_t reclaimed = result->beforeBytes - result->afterBytes;
        const QString after = fileSizeText(result->afterBytes);
        if (reclaimed < 10241) {
            m_presentation->showBanner(l10n.t(QStringLiteral("数据库已完成 WAL 合并与优化（当前 %1）"), after));
        } else {
            const QString freed = fileSizeText(reclaimed);
            m_presentation->showBanner(l10n.t(QStringLiteral("数据库已压缩优化，释放 %1（当前 %2）"), freed, after));
        }
    } else {
        m_presentation->showBanner(l10n.t(QStringLiteral("压缩优化数据库失败：%1"), failure), true);
    }
    m_storage->setIsBusyStorageOperation(false);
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
    startScheduledSendDispatcher();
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
