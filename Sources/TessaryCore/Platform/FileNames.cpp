// Names are cut by bytes, since that is what the file system limits, but never inside a
// character, and inside a grapheme cluster only when a single cluster is longer than the room.
#include "Platform/FileNames.h"

#include "Platform/Files.h"
#include "Platform/Graphemes.h"
#include "Platform/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <system_error>

namespace tessary::files {
namespace {

constexpr std::size_t maximumKeptExtensionBytes = 32;
// A series of taken names this long is not a folder of ordinary files any more.
constexpr int maximumAttempts = 10000;

bool isControlOrFormat(char32_t c) {
    const auto type = u_charType(static_cast<UChar32>(c));
    return c == 0 || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// The longest prefix of whole code points within `bytes`.
std::string_view codePointPrefix(std::string_view text, std::size_t bytes) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        text::nextCodePoint(text, i);
        if (i > bytes)
            break;
        end = i;
    }
    return text.substr(0, end);
}

// The longest prefix of whole grapheme clusters within `bytes`; whole code points when not even
// the first cluster fits.
std::string_view prefixWithin(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    std::size_t end = 0;
    for (std::string_view cluster : text::graphemeClusters(text)) {
        const std::size_t clusterEnd =
            static_cast<std::size_t>(cluster.data() - text.data()) + cluster.size();
        if (clusterEnd > bytes)
            break;
        end = clusterEnd;
    }
    return end > 0 ? text.substr(0, end) : codePointPrefix(text, bytes);
}

} // namespace

std::string plainFileName(std::string_view text, std::string_view fallback) {
    std::string kept;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = text::nextCodePoint(text, i);
        if (!isControlOrFormat(c))
            text::appendUtf8(kept, c);
    }
    std::string name = text::trimmed(kept);
    name = text::trimmed(std::string_view(name).substr(std::min(name.find_first_not_of('.'), name.size())));
    return fittedFileName(name.empty() ? fallback : std::string_view(name));
}

std::string fittedFileName(std::string_view name, std::string_view suffix) {
    std::string_view stem = name;
    std::string_view extension;
    if (const auto dot = name.rfind('.');
        dot != std::string_view::npos && dot > 0 && name.size() - dot <= maximumKeptExtensionBytes) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    const std::size_t room =
        maximumFileNameBytes - std::min(maximumFileNameBytes, suffix.size() + extension.size());
    std::string fitted(prefixWithin(stem, room));
    fitted.append(suffix);
    fitted.append(extension);
    return fitted;
}

std::string writeUnderFreeName(const std::filesystem::path& folder,
                               const std::function<std::string(int attempt)>& nameFor,
                               std::string_view contents, mode_t mode) {
    for (int attempt = 0;; ++attempt) {
        const std::string name = nameFor(attempt);
        try {
            writeNewFile(folder, name, contents, mode);
            return name;
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::file_exists || attempt + 1 >= maximumAttempts)
                throw;
        }
    }
}

} // namespace tessary::files
