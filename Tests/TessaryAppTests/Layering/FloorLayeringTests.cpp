// The application's floors, lowest first: a file may include its own floor, the floors of a lower
// rank and the library; floors of one rank do not include each other, and the tool pages and the
// settings window reach no pane. Every folder under Sources/TessaryApp that holds code is a floor,
// every quoted include is checked against this one table, and the floors' CMake dependencies
// against the same rule.
#include "QuotedIncludes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Floor {
    std::string_view folder;
    int rank;
};
constexpr std::array<Floor, 15> floors = {{
    {"Localization", 0},
    {"ViewModels", 1},
    {"Views/DesignSystem", 2},
    {"Desktop", 2},
    {"Views/MessageList", 3},
    {"Views/CommandPalette", 3},
    {"Views/AccountSheet", 3},
    {"Views/Sidebar", 4},
    {"Views/Reader", 4},
    {"Views/StandaloneWindows", 5},
    {"Views/Compose", 5},
    {"Views/Workspace", 5},
    {"Views/MainWindow", 6},
    {"Views/Settings", 6},
    {"Shell", 7},
}};

// The panes of the main window, its overlays and the windows made of them. The tool pages and the
// settings window are built of the shared controls alone, so that none of them depends on a pane.
constexpr std::array<std::string_view, 7> paneFloors = {
    "Views/MessageList", "Views/CommandPalette", "Views/Sidebar", "Views/Reader",
    "Views/StandaloneWindows", "Views/Compose", "Views/MainWindow",
};
constexpr std::array<std::string_view, 2> paneFreeFloors = {"Views/Workspace", "Views/Settings"};

// The library's layers, all below every floor.
constexpr std::array<std::string_view, 12> libraryLayers = {
    "Platform", "Models", "Providers", "Storage", "MIME", "Content",
    "Protocols", "Auth", "Demo", "Sync", "MCP", "Update",
};
// Quoted includes that name no folder: files generated into the build tree.
constexpr std::array<std::string_view, 1> generatedHeaders = {"TessaryBuildConfig.h"};
// Folders that hold no code: the parent of the panes and the installed data files.
constexpr std::array<std::string_view, 2> foldersWithoutCode = {"Views", "Resources"};

template <typename Table, typename Value> bool contains(const Table& table, const Value& value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

std::optional<int> rankOf(std::string_view folder) {
    for (const Floor& floor : floors)
        if (floor.folder == folder) return floor.rank;
    return std::nullopt;
}

// The floor folder a path relative to Sources/TessaryApp names: "Views/<pane>" or its first folder.
std::string_view floorFolderOf(std::string_view path) {
    const auto slash = path.find('/');
    if (slash == std::string_view::npos) return {};
    if (path.substr(0, slash) != "Views") return path.substr(0, slash);
    const auto second = path.find('/', slash + 1);
    if (second == std::string_view::npos) return path.substr(0, slash);
    return path.substr(0, second);
}

// Why a file of floor `including` may not include `included`, or nothing when it may.
std::optional<std::string> violation(std::string_view including, std::string_view included) {
    if (contains(generatedHeaders, included)) return std::nullopt;
    const auto from = rankOf(including);
    if (!from) return "is in a folder that is not a floor";
    if (included.find('/') == std::string_view::npos) return "names no floor or layer folder";
    if (contains(libraryLayers, included.substr(0, included.find('/')))) return std::nullopt;
    const std::string_view includedFloor = floorFolderOf(included);
    const auto to = rankOf(includedFloor);
    if (!to) return "points into a folder that is not a floor";
    if (includedFloor == including) return std::nullopt;
    if (*to > *from) return "points up the floor order";
    if (*to == *from) return "points sideways into a floor of the same rank";
    if (contains(paneFreeFloors, including) && contains(paneFloors, includedFloor))
        return "reaches a pane from a tool page or the settings window";
    return std::nullopt;
}

// One `tessary_app_floor(<target> <folder> DEPENDS <target>...)` of the application's CMake file.
struct FloorTarget {
    std::string folder;
    std::vector<std::string> depends;
};

// The floors a CMake text declares, by target. Comment lines are left out; a call may span lines.
std::map<std::string, FloorTarget> floorTargets(const std::string& cmake) {
    std::string code;
    std::istringstream lines(cmake);
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] != '#') code += line + "\n";
    }
    std::map<std::string, FloorTarget> targets;
    constexpr std::string_view call = "tessary_app_floor(";
    for (auto at = code.find(call); at != std::string::npos; at = code.find(call, at + call.size())) {
        const auto end = code.find(')', at);
        std::istringstream words(code.substr(at + call.size(), end - at - call.size()));
        std::string target, word;
        FloorTarget floor;
        words >> target >> floor.folder;
        bool inDepends = false;
        while (words >> word) {
            if (word == "DEPENDS" || word == "LIBRARIES") inDepends = word == "DEPENDS";
            else if (inDepends) floor.depends.push_back(word);
        }
        targets[target] = floor;
    }
    return targets;
}

// Why the floor of `folder` may not link what it links, or nothing when it may: the folders of the
// floors it depends on, directly or through other floors, checked against the pane rule.
std::optional<std::string> linkViolation(const std::map<std::string, FloorTarget>& targets, std::string_view folder) {
    std::vector<std::string> pending;
    for (const auto& [target, floor] : targets)
        if (floor.folder == folder) pending.push_back(target);
    if (pending.empty()) return "is no floor target";
    std::set<std::string> seen;
    while (!pending.empty()) {
        const std::string next = pending.back();
        pending.pop_back();
        if (!seen.insert(next).second) continue;
        const auto found = targets.find(next);
        if (found == targets.end()) continue;
        if (found->second.folder != folder && contains(paneFreeFloors, folder) &&
            contains(paneFloors, found->second.folder))
            return "links " + next + ", the floor of " + found->second.folder;
        pending.insert(pending.end(), found->second.depends.begin(), found->second.depends.end());
    }
    return std::nullopt;
}

// Why a folder (relative to Sources/TessaryApp) may not stand there, or nothing when it may.
std::optional<std::string> folderViolation(std::string_view folder, bool holdsCode) {
    if (contains(libraryLayers, folder)) return "bears the name of a library layer";
    if (rankOf(folder)) return std::nullopt;
    if (contains(foldersWithoutCode, folder))
        return holdsCode ? std::optional<std::string>("holds code but is not a floor") : std::nullopt;
    return "is not a floor";
}

using tessary::testing::IncludeLine;
using tessary::testing::quotedIncludes;

bool isCode(const std::filesystem::path& file) {
    return file.extension() == ".h" || file.extension() == ".cpp";
}

const std::filesystem::path& applicationRoot() {
    static const std::filesystem::path root = std::filesystem::path(TESSARY_SOURCE_DIR) / "Sources" / "TessaryApp";
    return root;
}

TEST(FloorLayering, TheRuleRefusesUpwardSidewaysAndUnknownIncludes) {
    struct Case {
        std::string_view floor;
        std::string_view included;
        bool allowed;
    };
    const Case cases[] = {
        {"ViewModels", "Localization/L10n.h", true},
        {"ViewModels", "ViewModels/DesktopServices.h", true},
        {"Localization", "Platform/Date.h", true},
        {"ViewModels", "Storage/MailStore.h", true},
        {"Desktop", "TessaryBuildConfig.h", true},
        {"Views/Reader", "Views/MessageList/MessageCardRow.h", true},
        {"Views/MainWindow", "Desktop/LaunchAtLoginToggle.h", true},
        {"Shell", "Views/MainWindow/MainWindow.h", true},
        {"Localization", "ViewModels/MailViewModel.h", false},
        {"ViewModels", "Views/DesignSystem/ThemePalette.h", false},
        {"ViewModels", "Desktop/SingleInstance.h", false},
        {"Views/DesignSystem", "Desktop/SingleInstance.h", false},
        {"Desktop", "Views/DesignSystem/SystemSymbol.h", false},
        {"Views/MessageList", "Views/CommandPalette/CommandPaletteItem.h", false},
        {"Views/Reader", "Views/Sidebar/SidebarView.h", false},
        {"Views/MainWindow", "Views/Workspace/WorkspaceToolRouterView.h", true},
        {"Views/Compose", "Views/Workspace/WorkspaceToolRouterView.h", false},
        {"Views/Workspace", "Views/MainWindow/PaneArea.h", false},
        {"Views/Workspace", "Views/DesignSystem/ShapeControls.h", true},
        {"Views/Workspace", "Desktop/LaunchAtLoginToggle.h", true},
        {"Views/Workspace", "Views/Reader/ReaderContext.h", false},
        {"Views/Workspace", "Views/MessageList/MessageCardRow.h", false},
        {"Views/Settings", "Views/Workspace/MCPSetupView.h", true},
        {"Views/Settings", "Views/Compose/ComposeSheet.h", false},
        {"Views/Settings", "Views/Sidebar/SidebarView.h", false},
        {"Views/Compose", "Views/Reader/ReaderContext.h", true},
        {"Views/Sidebar", "Shell/AppDelegate.h", false},
        {"ViewModels", "Services/L10n.h", false},
        {"ViewModels", "Views/Shell/TessaryLogoMark.h", false},
        {"ViewModels", "Loose.h", false},
        {"Services", "Localization/L10n.h", false},
        {"Views", "Localization/L10n.h", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!violation(c.floor, c.included).has_value(), c.allowed) << c.floor << " -> " << c.included;
}

TEST(FloorLayering, TheLinkRuleFollowsDependenciesThroughOtherFloors) {
    const auto targets = floorTargets(R"(
# tessary_app_floor(<target> <folder> [DEPENDS <floor target>...])
tessary_app_floor(Design Views/DesignSystem LIBRARIES Qt6::Widgets)
tessary_app_floor(List Views/MessageList DEPENDS Design)
tessary_app_floor(Reader Views/Reader DEPENDS List LIBRARIES Qt6::PrintSupport)
tessary_app_floor(Pages Views/Workspace DEPENDS Design
  Desktop)
tessary_app_floor(PagesOverReader Views/Workspace DEPENDS Reader)
tessary_app_floor(Settings Views/Settings DEPENDS PagesOverReader)
tessary_app_floor(Main Views/MainWindow DEPENDS Reader Pages)
)");
    EXPECT_EQ(targets.size(), 7u);
    EXPECT_EQ(targets.at("Pages").depends, (std::vector<std::string>{"Design", "Desktop"}));
    EXPECT_EQ(targets.at("Reader").depends, std::vector<std::string>{"List"});
    EXPECT_FALSE(linkViolation({{"Pages", targets.at("Pages")}, {"Design", targets.at("Design")}}, "Views/Workspace"));
    EXPECT_TRUE(linkViolation(targets, "Views/Workspace")); // through PagesOverReader
    EXPECT_TRUE(linkViolation(targets, "Views/Settings"));  // through the pages, two floors down
    EXPECT_FALSE(linkViolation(targets, "Views/MainWindow"));
    EXPECT_TRUE(linkViolation(targets, "Views/Compose")); // no such target
}

TEST(FloorLayering, TheRuleRefusesFoldersThatAreNoFloor) {
    struct Case {
        std::string_view folder;
        bool holdsCode;
        bool allowed;
    };
    const Case cases[] = {
        {"Shell", true, true},
        {"Views/Reader", true, true},
        {"Views", false, true},
        {"Resources", false, true},
        {"Views", true, false},
        {"Resources", true, false},
        {"Services", true, false},
        {"Views/Shell", true, false},
        {"Platform", true, false},
        {"Platform", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!folderViolation(c.folder, c.holdsCode).has_value(), c.allowed) << c.folder;
}

TEST(FloorLayering, EveryFolderOfTheApplicationIsAFloor) {
    std::size_t checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(applicationRoot())) {
        if (!entry.is_directory()) continue;
        const bool holdsCode = std::any_of(std::filesystem::directory_iterator(entry.path()),
                                           std::filesystem::directory_iterator(),
                                           [](const auto& file) { return file.is_regular_file() && isCode(file.path()); });
        const std::string folder = entry.path().lexically_relative(applicationRoot()).generic_string();
        ++checked;
        if (auto why = folderViolation(folder, holdsCode)) ADD_FAILURE() << entry.path().string() << " " << *why;
    }
    for (const auto& entry : std::filesystem::directory_iterator(applicationRoot()))
        if (entry.is_regular_file() && isCode(entry.path()))
            ADD_FAILURE() << entry.path().string() << " stands outside every floor";
    EXPECT_GE(checked, floors.size());
}

TEST(FloorLayering, EveryIncludeOfTheApplicationKeepsTheOrder) {
    std::size_t checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(applicationRoot())) {
        if (!entry.is_regular_file() || !isCode(entry.path())) continue;
        const std::string relative = entry.path().lexically_relative(applicationRoot()).generic_string();
        const std::string folder = std::filesystem::path(relative).parent_path().generic_string();
        for (const IncludeLine& include : quotedIncludes(entry.path())) {
            ++checked;
            if (auto why = violation(folder, include.included))
                ADD_FAILURE() << include.file << ":" << include.line << ": \"" << include.included << "\" " << *why;
        }
    }
    EXPECT_GT(checked, 500u);
}

TEST(FloorLayering, TheToolPagesAndTheSettingsWindowLinkNoPane) {
    std::ifstream file(applicationRoot() / "CMakeLists.txt");
    ASSERT_TRUE(file);
    std::stringstream text;
    text << file.rdbuf();
    const auto targets = floorTargets(text.str());
    EXPECT_EQ(targets.size(), floors.size());
    for (const auto& [target, floor] : targets)
        EXPECT_TRUE(rankOf(floor.folder)) << target << " builds " << floor.folder << ", which is no floor";
    for (std::string_view folder : paneFreeFloors)
        if (auto why = linkViolation(targets, folder)) ADD_FAILURE() << folder << " " << *why;
}

} // namespace
