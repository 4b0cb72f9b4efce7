// File helpers shared by the data-directory, move and backup code (internal to Storage).
#pragma once

#include <filesystem>

namespace tessary::storage_detail {

std::filesystem::path homeDirectory();
// Resolves "." and ".." lexically and drops a trailing separator, so equal folders compare equal.
std::filesystem::path standardized(const std::filesystem::path& path);
bool fileExists(const std::filesystem::path& path);
void removeIgnoringErrors(const std::filesystem::path& path);
void setPrivatePermissionsIgnoringErrors(const std::filesystem::path& path);

} // namespace tessary::storage_detail
