// Subjects are the sender's text: they go through the same plain-name rules as attachment names.
#include "ViewModels/ExportFileNames.h"

#include "Platform/FileNames.h"
#include "Platform/Text.h"

#include <algorithm>

namespace tessary {

std::string subjectFileName(std::string_view subject, std::string_view fallback, std::size_t characters,
                            std::string_view prefix) {
    std::string cleaned(subject);
    std::replace(cleaned.begin(), cleaned.end(), '/', '-');
    std::replace(cleaned.begin(), cleaned.end(), ':', '-');
    const std::string stem = text::graphemePrefix(files::plainFileName(cleaned, fallback), characters);
    return files::fittedFileName(std::string(prefix) + stem + ".eml");
}

} // namespace tessary
