// File names from text we did not choose: what goes, where a long name is cut, and writing under
// the first free name of a series without ever replacing a file or following a link.
#include "Platform/FileNames.h"

#include "Platform/Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tessary {
namespace {

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A file that cannot be opened reads as an empty string, so a missing file fails the comparison
// with the expected text.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileNames, PlainNamesLoseControlAndFormatCharactersAndLeadingDots) {
    using namespace std::string_literals;
    // The texts are std::string made with the s suffix where they contain a NUL, since a plain C
    // string would end there. A name with nothing left after cleaning becomes the fallback.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"re\0port\x01\x1f\x7f.pdf"s, "report.pdf"},
        {"in\xE2\x80\x8Bvis\xE2\x80\xAEible\xEF\xBB\xBF.txt", "invisible.txt"}, // U+200B, U+202E, U+FEFF
        {" ..profile ", "profile"},
        {"...", "fallback"},
        {" \t\n", "fallback"},
        {"报告 2024.pdf", "报告 2024.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::plainFileName(c.text, "fallback"), c.expected) << c.text;
}

TEST(FileNames, LongNamesAreCutAtAGraphemeBoundaryKeepingTheExtension) {
    const std::string accented = "e\xCC\x81\xCC\x81\xCC\x81"; // one cluster of seven bytes
    // The expected names follow from a limit of 255 bytes. ".pdf" leaves 251, room for 35 clusters
    // of seven (245) but not 36. The suffix " (2)" leaves 247, still 35. A single cluster too long
    // for the room is cut between code points: 1 + 125 * 2 + 4 = 255.
    const struct {
        const char* name;
        std::string given;
        std::string suffix;
        std::string expected;
    } cases[] = {
        {"whole clusters", repeated(accented, 100) + ".pdf", "", repeated(accented, 35) + ".pdf"},
        {"suffix before the extension", repeated(accented, 100) + ".pdf", " (2)", repeated(accented, 35) + " (2).pdf"},
        {"one cluster longer than the room", "e" + repeated("\xCC\x81", 200) + ".txt", "",
         "e" + repeated("\xCC\x81", 125) + ".txt"},
        {"an over-long extension is cut with the rest", "a." + repeated("x", 300), "", "a." + repeated("x", 253)},
        {"short names stay", "report.pdf", "_2", "report_2.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fitted = files::fittedFileName(c.given, c.suffix);
        EXPECT_EQ(fitted, c.expected);
        EXPECT_LE(fitted.size(), files::maximumFileNameBytes);
    }
}

TEST(FileNames, WritingTakesTheFirstFreeNameAndNeverReplacesOrFollows) {
    testing::TemporaryDirectory folder;
    testing::TemporaryDirectory outside;
    {
        std::ofstream(folder.path() / "a.eml") << "mine";
    }
    // The link's target does not exist, so a check that follows links would call the name free,
    // and opening it for writing would create a file in the other folder.
    std::filesystem::create_symlink(outside.path() / "target", folder.path() / "a_1.eml");
    auto nameFor = [](int attempt) {
        return attempt == 0 ? std::string("a.eml") : files::fittedFileName("a.eml", "_" + std::to_string(attempt));
    };

    // a.eml is a file and a_1.eml a link, so a_2.eml is the first free name. The next call finds
    // that one taken as well and moves on to a_3.eml.
    EXPECT_EQ(files::writeUnderFreeName(folder.path(), nameFor, "first"), "a_2.eml");
    EXPECT_EQ(files::writeUnderFreeName(folder.path(), nameFor, "second"), "a_3.eml");
    EXPECT_EQ(contentsOf(folder.path() / "a.eml"), "mine");
    EXPECT_EQ(contentsOf(folder.path() / "a_2.eml"), "first");
    EXPECT_EQ(contentsOf(folder.path() / "a_3.eml"), "second");
    // symlink_status does not follow links, so anything at all created at the target would be
    // noticed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside.path() / "target")));

    // A failure other than a taken name ends the series at once.
    EXPECT_THROW(files::writeUnderFreeName(folder.path() / "missing", nameFor, "x"), std::system_error);
}

} // namespace
} // namespace tessary
