// The library's layers, lowest first: a file may include its own layer and the layers below it,
// and MIME, Content and Protocols nothing of Storage. Every quoted include under
// Sources/TessaryCore is checked against this one table.
#include "QuotedIncludes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks that source files include only headers of their own layer or of layers below it. A
// layer's position in this array is its rank, so moving a name changes what is allowed. One
// function turns a layer and an include into a reason for refusal, or nothing. The first test
// tries that function on fixed examples, and the second applies it to the quoted includes of the
// library's source tree.
constexpr std::array<std::string_view, 12> layerOrder = {
    "Platform", "Models", "Providers", "Storage", "MIME", "Content",
    "Protocols", "Auth", "Demo", "Sync", "MCP", "Update",
};
// These layers rank above Storage, so the order alone would let them include it; they need a rule
// of their own.
constexpr std::array<std::string_view, 3> layersWithoutStorage = {"MIME", "Content", "Protocols"};

// Quoted includes that name no layer folder: files generated into the build tree.
constexpr std::array<std::string_view, 1> generatedHeaders = {"TessaryBuildConfig.h"};

// Returns the position in the list, so Platform is 0 and Storage is 3. A name that is not listed
// gives nullopt, which the caller reports as a violation.
std::optional<std::size_t> rankOf(std::string_view layer) {
    auto found = std::find(layerOrder.begin(), layerOrder.end(), layer);
    if (found == layerOrder.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - layerOrder.begin());
}

// Why `includingLayer` may not include `included` ("Layer/File.h"), or nothing when it may.
std::optional<std::string> violation(std::string_view includingLayer, std::string_view included) {
    // Has to come before the search for a slash, since a generated header has none and would be
    // refused there.
    if (std::find(generatedHeaders.begin(), generatedHeaders.end(), included) != generatedHeaders.end())
        return std::nullopt;
    const auto slash = included.find('/');
    if (slash == std::string_view::npos)
        return "names no layer folder";
    const std::string_view includedLayer = included.substr(0, slash);
    const auto from = rankOf(includingLayer);
    const auto to = rankOf(includedLayer);
    if (!from)
        return "is in a folder that is not a layer";
    if (!to)
        return "points into a folder that is not a layer";
    // Equal ranks pass, so a layer may include itself. Storage (3) including MIME (4) is refused
    // here.
    if (*to > *from)
        return "points up the layer order";
    // MIME (4) including Storage (3) points downward and passes the check above, so it is caught
    // here.
    if (includedLayer == "Storage"
        && std::find(layersWithoutStorage.begin(), layersWithoutStorage.end(), includingLayer)
               != layersWithoutStorage.end())
        return "reaches into Storage";
    return std::nullopt;
}

using tessary::testing::IncludeLine;
using tessary::testing::quotedIncludes;

TEST(Layering, TheRuleRefusesUpwardAndStorageIncludes) {
    struct Case {
        std::string_view layer;
        std::string_view included;
        bool allowed;
    };
    // The refused rows cover upward includes, Storage, unknown folders on either side and a header
    // without a folder.
    const Case cases[] = {
        {"Models", "Platform/Text.h", true},
        {"MIME", "MIME/HTMLText.h", true},
        {"Auth", "Storage/SecretStore.h", true},
        {"Protocols", "TessaryBuildConfig.h", true},
        {"Platform", "Models/MailMessage.h", false},
        {"Storage", "MIME/MIMEParser.h", false},
        {"MIME", "Storage/MailStore.h", false},
        {"Content", "Storage/MailStore.h", false},
        {"Protocols", "Storage/SecretStore.h", false},
        {"Protocols", "Auth/OAuthError.h", false},
        {"Sync", "MCP/Anything.h", false},
        {"Update", "Models/TessaryVersion.h", true},
        {"MCP", "Update/AppcastRelease.h", false},
        {"Models", "Services/Old.h", false},
        {"Models", "Loose.h", false},
        {"Services", "Platform/Text.h", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!violation(c.layer, c.included).has_value(), c.allowed) << c.layer << " -> " << c.included;
}

TEST(Layering, EveryIncludeOfTheLibraryKeepsTheOrder) {
    const std::filesystem::path root = std::filesystem::path(TESSARY_SOURCE_DIR) / "Sources" / "TessaryCore";
    std::size_t checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        // The first part of the path below the root is the layer, however deep the file lies: for
        // MIME/Sub/File.h it is "MIME".
        const std::string layer = entry.path().lexically_relative(root).begin()->string();
        for (const IncludeLine& include : quotedIncludes(entry.path())) {
            ++checked;
            // Reports a violation and carries on, so one run lists them all with file and line.
            if (auto why = violation(layer, include.included))
                ADD_FAILURE() << include.file << ":" << include.line << ": \"" << include.included << "\" " << *why;
        }
    }
    // Guards against a scan that finds few or no includes, for example after the sources move, and
    // would otherwise pass.
    EXPECT_GT(checked, 100u);
}

} // namespace
