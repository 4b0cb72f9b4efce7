// File and database-file helpers shared by the data-directory, move and backup code (internal to
// Storage).
#pragma once

#include <filesystem>

namespace tessary::storage_detail {

std::filesystem::path homeDirectory();
// Absolute, with "." and ".." resolved lexically and no trailing separator, so equal folders
// compare equal as text.
std::filesystem::path standardized(const std::filesystem::path& path);
bool fileExists(const std::filesystem::path& path);
void removeIgnoringErrors(const std::filesystem::path& path);
void setPrivatePermissionsIgnoringErrors(const std::filesystem::path& path);

// A name beside `target` that no file has yet (".<name>.tmp-<random>").
std::filesystem::path temporarySiblingPath(const std::filesystem::path& target);
// Copies `source` into a new file beside `target` (mode 0600 from creation, flushed to disk) and
// returns its path; the target itself is not touched. Hold a files::FolderWriteGuard on the folder
// until the temporary is renamed or removed. Throws std::system_error and leaves no
// temporary file behind on failure.
std::filesystem::path copyToTemporarySibling(const std::filesystem::path& source, const std::filesystem::path& target);
// Copies through a temporary sibling that then replaces `target` in one step.
void copyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes a self-contained copy of a database that no store has open, with every transaction
// that is still in its write-ahead log, through VACUUM INTO. Throws MailStoreError.
void vacuumDatabaseInto(const std::filesystem::path& database, const std::filesystem::path& destination);
// PRAGMA quick_check on a database file opened read-only and immutable (no companion files are
// created beside it). Throws MailStoreError when it cannot be opened or does not check out.
void verifyDatabaseFile(const std::filesystem::path& database);

} // namespace tessary::storage_detail
