// Failures of the data-directory, move and backup operations.
#pragma once

#include <stdexcept>
#include <string>

namespace tessary {

class StorageLocationError : public std::runtime_error {
public:
    enum class Case { invalidDirectory, iCloudDriveUnavailable, iCloudBackupNotFound, sameDirectory };

    static StorageLocationError invalidDirectory(std::string path) {
        return StorageLocationError(Case::invalidDirectory, std::move(path));
    }
    static StorageLocationError iCloudDriveUnavailable() { return StorageLocationError(Case::iCloudDriveUnavailable, {}); }
    static StorageLocationError iCloudBackupNotFound() { return StorageLocationError(Case::iCloudBackupNotFound, {}); }
    static StorageLocationError sameDirectory() { return StorageLocationError(Case::sameDirectory, {}); }

    Case errorCase() const { return m_case; }
    // The path that invalidDirectory carries (empty for the other cases).
    const std::string& path() const { return m_path; }
    std::string description() const { return what(); }

private:
    StorageLocationError(Case errorCase, std::string path);

    Case m_case;
    std::string m_path;
};

} // namespace tessary
