// The quoted includes of a source file, with their line numbers: what the layering tests of the
// library and of the application check against their tables.
#pragma once

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace tessary::testing {

struct IncludeLine {
    std::string file;
    int line;
    std::string included;
};

inline std::vector<IncludeLine> quotedIncludes(const std::filesystem::path& file) {
    static const std::regex includePattern(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<IncludeLine> found;
    std::ifstream in(file);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        std::smatch match;
        if (std::regex_search(text, match, includePattern))
            found.push_back({file.string(), number, match[1].str()});
    }
    return found;
}

} // namespace tessary::testing
