// The view model's floor links no widget and no web engine: a program built on it alone loads
// neither library.
#include "ViewModels/MailViewModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace tessary::testing {
namespace {

TEST(ViewModelProgram, LoadsNoWidgetOrWebEngineLibrary) {
    // Keeps the view model's code in the program, so that what it needs is loaded.
    ASSERT_NE(&MailViewModel::staticMetaObject, nullptr);
    std::ifstream maps("/proc/self/maps");
    ASSERT_TRUE(maps.is_open());
    std::size_t qtLibraries = 0;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("libQt6") != std::string::npos) ++qtLibraries;
        EXPECT_EQ(line.find("libQt6Widgets"), std::string::npos) << line;
        EXPECT_EQ(line.find("libQt6WebEngine"), std::string::npos) << line;
    }
    EXPECT_GT(qtLibraries, 0u);
}

} // namespace
} // namespace tessary::testing
