// The view model's areas keep their readers apart: the view model's header includes none of them,
// no area header reaches more than a quarter of the application's files, directly or through other
// headers of the application, no area reaches back into the view model, and only the composition
// root includes the view model's header.
#include "QuotedIncludes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 13> areaHeaders = {
    "ViewModels/AccountsArea.h",
    "ViewModels/LockArea.h",
    "ViewModels/MessageActions.h",
    "ViewModels/MessageListArea.h",
    "ViewModels/Navigation.h",
    "ViewModels/PreferencesArea.h",
    "ViewModels/PresentationArea.h",
    "ViewModels/ReaderArea.h",
    "ViewModels/SendingArea.h",
    "ViewModels/StorageArea.h",
    "ViewModels/SyncArea.h",
    "ViewModels/Windows.h",
    "ViewModels/WorkspaceArea.h",
};

const fs::path& applicationRoot() {
    static const fs::path root = fs::path(TESSARY_SOURCE_DIR) / "Sources" / "TessaryApp";
    return root;
}

// Every .cpp and .h of the application (relative to its root) with the application headers it
// includes; library headers include no application header and are left out.
std::map<std::string, std::vector<std::string>> applicationIncludes() {
    std::map<std::string, std::vector<std::string>> graph;
    for (const auto& entry : fs::recursive_directory_iterator(applicationRoot())) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() || (file.extension() != ".h" && file.extension() != ".cpp")) continue;
        std::vector<std::string>& included = graph[file.lexically_relative(applicationRoot()).generic_string()];
        for (const tessary::testing::IncludeLine& include : tessary::testing::quotedIncludes(file))
            if (fs::exists(applicationRoot() / include.included)) included.push_back(include.included);
    }
    return graph;
}

// The application headers `file` includes, directly or through other application headers.
std::set<std::string> reachedFrom(const std::map<std::string, std::vector<std::string>>& graph, const std::string& file) {
    std::set<std::string> reached;
    std::vector<std::string> pending = {file};
    while (!pending.empty()) {
        const std::string next = pending.back();
        pending.pop_back();
        const auto found = graph.find(next);
        if (found == graph.end()) continue;
        for (const std::string& included : found->second)
            if (reached.insert(included).second) pending.push_back(included);
    }
    return reached;
}

TEST(AreaReach, TheViewModelHeaderIncludesNoArea) {
    const auto graph = applicationIncludes();
    ASSERT_TRUE(graph.contains("ViewModels/MailViewModel.h"));
    const std::set<std::string> reached = reachedFrom(graph, "ViewModels/MailViewModel.h");
    for (std::string_view area : areaHeaders) {
        ASSERT_TRUE(graph.contains(std::string(area))) << area << " is missing";
        EXPECT_FALSE(reached.contains(std::string(area))) << "ViewModels/MailViewModel.h reaches " << area;
    }
}

TEST(AreaReach, NoAreaHeaderReachesMoreThanAQuarterOfTheApplication) {
    const auto graph = applicationIncludes();
    std::map<std::string, std::size_t> readers;
    for (const auto& [file, included] : graph)
        for (const std::string& header : reachedFrom(graph, file)) ++readers[header];
    for (std::string_view area : areaHeaders) {
        ASSERT_TRUE(graph.contains(std::string(area))) << area << " is missing";
        EXPECT_LE(readers[std::string(area)] * 4, graph.size()) << area << " is read by " << readers[std::string(area)]
                                                                 << " of " << graph.size() << " files";
    }
}

// The files of each area: its header and every .cpp named after it (Area.cpp, Area+Part.cpp).
std::vector<fs::path> areaFiles() {
    std::vector<fs::path> files;
    for (std::string_view header : areaHeaders) {
        const fs::path path = applicationRoot() / header;
        files.push_back(path);
        const std::string stem = path.stem().string();
        for (const auto& entry : fs::directory_iterator(path.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".cpp" && (name == stem + ".cpp" || name.starts_with(stem + "+")))
                files.push_back(entry.path());
        }
    }
    return files;
}

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AreaReach, NoAreaReachesBackIntoTheViewModel) {
    // A friend declaration, a reference or pointer to the view model, or its header.
    const std::regex reachesBack(R"(friend\s+class\s+MailViewModel\b|\bMailViewModel\s*[&*]|#include\s+"ViewModels/MailViewModel\.h")");
    const std::vector<fs::path> files = areaFiles();
    ASSERT_GT(files.size(), areaHeaders.size()); // the areas' own .cpp files were found
    for (const fs::path& file : files) {
        const std::string text = contentsOf(file);
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, reachesBack))
            << file.lexically_relative(applicationRoot()).generic_string() << " has \"" << found.str() << "\"";
    }
}

TEST(AreaReach, OnlyTheCompositionRootIncludesTheViewModelHeader) {
    // The view model's own files, the shell that makes it, the main window with its panes and menus,
    // the command palette (whose commands span every area) and the data-folder page, which calls the
    // workspace swap.
    constexpr std::size_t compositionRoot = 15;
    std::vector<std::string> including;
    for (const auto& [file, included] : applicationIncludes())
        if (file.ends_with(".cpp") && std::find(included.begin(), included.end(), "ViewModels/MailViewModel.h") != included.end())
            including.push_back(file);
    std::string listed;
    for (const std::string& file : including) listed += "\n  " + file;
    EXPECT_LE(including.size(), compositionRoot) << including.size() << " files include the view model's header:" << listed;
}

} // namespace
