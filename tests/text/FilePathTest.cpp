/*
 * Takes Chinese folder and file names from code page texts to paths, onto the disk and back to
 * texts, and checks that the running program's folder can be found.
 */
#include "text/FilePath.hpp"
#include "text/CodePage.hpp"
#include "text/Error.hpp"
#include "text/TextFile.hpp"

#include "TestPlatform.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tw {
namespace {

// A folder and a file with Chinese names, named by texts in the system's code page.
TEST(FilePath, ChineseNamesInTheCodePage) {
    const CodePage system = CodePage::FromLocale();
    const tw::testing::TempDir temp;
    const std::string folderText = PathToText(temp.Path()) + "/" + system.FromUtf16(u"车票");
    const std::filesystem::path folder = PathFromText(folderText);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = PathFromText(folderText + "/" + system.FromUtf16(u"北京.txt"));
    EXPECT_EQ(file.filename().u16string(), u"北京.txt");
    std::ofstream(file, std::ios::binary) << "page\r\n";
    EXPECT_EQ(ReadFileBytes(file), "page\r\n");
    EXPECT_EQ(PathToText(file), folderText + "/" + system.FromUtf16(u"北京.txt"));

    const std::filesystem::path missing = PathFromText(folderText + "/" + system.FromUtf16(u"上海.txt"));
    try {
        ReadFileBytes(missing);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // rfind with start 0 can match at the beginning alone, so this checks how the message
        // starts and leaves the system's reason after it open.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + PathToText(missing) + "\". ", 0), 0u) << e.what();
    }
}

TEST(FilePath, ProgramFolderHoldsTheRunningProgram) {
    const std::filesystem::path folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    // The program's file name differs between builds, so finding one of these three names is
    // enough.
    EXPECT_TRUE(std::filesystem::exists(folder / "text_tests") || std::filesystem::exists(folder / "text_tests.exe") ||
                std::filesystem::exists(folder / "text_tests-utf8.exe"));
}

} // namespace
} // namespace tw
