// Texts of the data-directory, move and backup failures.
#include "Storage/StorageLocationError.h"

namespace tessary {

namespace {

// Only invalidDirectory puts `path` into its text; the other cases ignore it. The switch has no
// default, so a compiler can warn when a new Kind lacks a message.
std::string describe(StorageLocationError::Kind kind, const std::string& path) {
    switch (kind) {
    case StorageLocationError::Kind::invalidDirectory:
        return "无法访问目标目录：" + path;
    case StorageLocationError::Kind::iCloudDriveUnavailable:
        return "未检测到本机 iCloud 云盘目录（请确认已在 macOS 系统设置中登录 Apple 账户并开启 iCloud 云盘）";
    case StorageLocationError::Kind::iCloudBackupNotFound:
        return "备份文件夹中尚未找到 Tessary 备份数据";
    case StorageLocationError::Kind::sameDirectory:
        return "选择的目录与当前数据目录相同";
    }
    return {};
}

} // namespace

// The base class is initialized before the members, so describe() reads `path` before it is moved
// into m_path.
StorageLocationError::StorageLocationError(Kind kind, std::string path)
    : TessaryErrorBase(describe(kind, path)), m_kind(kind), m_path(std::move(path)) {}

std::string toString(StorageLocationError::Kind kind) {
    switch (kind) {
    case StorageLocationError::Kind::invalidDirectory: return "invalidDirectory";
    case StorageLocationError::Kind::iCloudDriveUnavailable: return "iCloudDriveUnavailable";
    case StorageLocationError::Kind::iCloudBackupNotFound: return "iCloudBackupNotFound";
    case StorageLocationError::Kind::sameDirectory: return "sameDirectory";
    }
    // Reached only by a value outside the enumeration, since each named case returns above.
    return "?";
}

} // namespace tessary
