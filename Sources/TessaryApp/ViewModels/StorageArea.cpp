// The data directory as the settings show it: its figures, the automatic-backup switch, the
// chosen backup folder, compaction and the backup into that folder. Moving to another directory and
// restoring replace the workspace and stay with the view model (MailViewModel+Storage.cpp).
#include "ViewModels/StorageArea.h"

#include "Localization/L10n.h"
#include "Platform/Format.h"
#include "Storage/MailStore.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/ViewModelTasks.h"

#include <QPointer>
#include <QSettings>

namespace tessary {

namespace fs = std::filesystem;

namespace {

QString describe(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Automatic-backup writes run on the pool and may finish out of order; only the newest is kept.
std::uint64_t nextAutoBackupWrite = 0;
std::uint64_t newestAutoBackupWritten = 0; // guarded by configFileMutex

// The path with "." and ".." removed and without a trailing separator.
std::string standardizedPath(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

QString fileSizeText(std::int64_t bytes) { return QString::fromStdString(format::fileSize(bytes)); }

constexpr auto backupFolderKey = "tessary.backupFolder";

} // namespace

std::mutex& StorageArea::configFileMutex() {
    static std::mutex mutex;
    return mutex;
}

StorageArea::StorageArea(AreaContext& context)
    : m_activeStorageDirectory(StorageLocationManager::activeDataDirectory()), m_context(context) {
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

// ---- Figures --------------------------------------------------------------------------------

bool StorageArea::isUsingCustomStorage() const {
    return standardizedPath(activeStorageDirectory()) !=
           standardizedPath(StorageLocationManager::defaultApplicationSupportDirectory());
}

// The chosen backup folder stands where the cloud-drive folder stands elsewhere.
bool StorageArea::isUsingICloudAsLiveDirectory() const {
    const auto& folder = backupFolder();
    return folder && standardizedPath(activeStorageDirectory()) == standardizedPath(*folder);
}

void StorageArea::refreshStorageStats() {
    struct Figures {
        fs::path directory;
        std::optional<std::int64_t> usage;
        std::optional<ICloudBackupSummary> summary;
    };
    [](QPointer<StorageArea> self, std::optional<fs::path> backupFolder) -> QCoro::Task<> {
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
        if (!self || self->backupFolder() != backupFolder) co_return;
        self->setActiveStorageDirectory(figures.directory);
        if (figures.usage) self->setStorageUsageBytes(*figures.usage);
        self->setICloudBackupSummary(figures.summary);
    }(QPointer<StorageArea>(this), backupFolder());
}

// ---- Backup and compaction ------------------------------------------------------------------

QCoro::Task<> StorageArea::backupNowToICloud(bool silent) {
    QPointer<StorageArea> self(this);
    if (!m_context.store() || isBusyStorageOperation()) co_return;
    const std::optional<fs::path> folder = backupFolder();
    if (!folder) {
        if (!silent) m_context.showBanner(L10n::shared().t(QStringLiteral("请先选择备份文件夹")), true);
        co_return;
    }
    auto work = m_context.beginStoreWork();
    if (!work) co_return;
    setIsBusyStorageOperation(true);
    std::optional<ICloudBackupSummary> summary;
    QString failure;
    try {
        auto work = [store = m_context.store(), source = activeStorageDirectory(), folder] {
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
        if (backupFolder() == folder) setICloudBackupSummary(summary);
        if (!silent) {
            m_context.showBanner(L10n::shared().t(QStringLiteral("已备份 %1 个邮箱账号、%2 封邮件与模板至备份文件夹"),
                                                  summary->accountCount, summary->messageCount));
        }
    } else if (!silent) {
        m_context.showBanner(L10n::shared().t(QStringLiteral("备份失败：%1"), failure), true);
    }
    setIsBusyStorageOperation(false);
}

QCoro::Task<> StorageArea::compactLocalDatabase() {
    QPointer<StorageArea> self(this);
    if (!m_context.store() || isBusyStorageOperation()) co_return;
    auto work = m_context.beginStoreWork();
    if (!work) co_return;
    setIsBusyStorageOperation(true);
    std::optional<MailStore::CompactionResult> result;
    QString failure;
    try {
        auto work = [store = m_context.store()] { return store->vacuumAndCompact(); };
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
            m_context.showBanner(l10n.t(QStringLiteral("数据库已完成 WAL 合并与优化（当前 %1）"), after));
        } else {
            const QString freed = fileSizeText(reclaimed);
            m_context.showBanner(l10n.t(QStringLiteral("数据库已压缩优化，释放 %1（当前 %2）"), freed, after));
        }
    } else {
        m_context.showBanner(l10n.t(QStringLiteral("压缩优化数据库失败：%1"), failure), true);
    }
    setIsBusyStorageOperation(false);
}

} // namespace tessary
