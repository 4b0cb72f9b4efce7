// File names made from text we did not choose (subjects, senders' attachment names), and writing a
// new file under the first free one of a series of names.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace tessary::files {

// The longest file name the file systems here take, in bytes.
inline constexpr std::size_t maximumFileNameBytes = 255;

// Control and format characters (Cc, Cf) go, white space is trimmed and leading dots go (they hide
// the file, and "." and ".." name folders); `fallback` when nothing is left; then fitted to one
// name. Path separators are the caller's to replace first.
std::string plainFileName(std::string_view text, std::string_view fallback);

// `name` with `suffix` put before its extension, the stem cut at a character boundary (a whole
// grapheme cluster where one fits) so that the whole is at most 255 bytes. An extension longer
// than 32 bytes is no extension: it is cut with the stem.
std::string fittedFileName(std::string_view name, std::string_view suffix = {});

// Creates the file in `folder` exclusively (writeNewFile: never through an existing file or link)
// under nameFor(0), or while that is taken nameFor(1), nameFor(2), ...; returns the name written.
// Other failures, and a series that stays taken, throw std::system_error.
std::string writeUnderFreeName(const std::filesystem::path& folder,
                               const std::function<std::string(int attempt)>& nameFor,
                               std::string_view contents, mode_t mode = 0600);

} // namespace tessary::files
