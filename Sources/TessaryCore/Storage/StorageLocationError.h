// Failures of the data-directory, move and backup operations.
#pragma once

#include "Platform/TessaryError.h"

#include <string>

namespace tessary {

class StorageLocationError : public TessaryErrorBase<StorageLocationError> {
public:
    enum class Kind { invalidDirectory, iCloudDriveUnavailable, iCloudBackupNotFound, sameDirectory };

    static StorageLocationError invalidDirectory(std::string path) {
        return StorageLocationError(Kind::invalidDirectory, std::move(path));
    }
    static StorageLocationError iCloudDriveUnavailable() { return StorageLocationError(Kind::iCloudDriveUnavailable, {}); }
    static StorageLocationError iCloudBackupNotFound() { return StorageLocationError(Kind::iCloudBackupNotFound, {}); }
    static StorageLocationError sameDirectory() { return StorageLocationError(Kind::sameDirectory, {}); }

    Kind kind() const { return m_kind; }
    // The path that invalidDirectory carries (empty for the other cases).
    const std::string& path() const { return m_path; }

private:
    StorageLocationError(Kind kind, std::string path);

    Kind m_kind;
    std::string m_path;
};

// The case's name.
std::string toString(StorageLocationError::Kind kind);

} // namespace tessary
