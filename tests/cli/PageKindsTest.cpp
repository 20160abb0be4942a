// The five kinds of listing page of the page-kinds benchmark (bench/page-kinds.py), as small twins:
// each search's result list, byte for byte, against the one the program gave before the readers
// were made faster (tests/cli/data/page-kinds/*.out, made by the command in docs/developing.md).
#include "CliRunner.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

using testing::ReadAll;
using testing::RunCli;

const std::string kDir = std::string(TW_SOURCE_DIR) + "/tests/cli/data/page-kinds/";

TEST(PageKinds, ResultListsAsBefore) {
    // page, its profile, the expected result list and status line (stdout, stderr)
    struct Row {
        const char* page;
        const char* name;
    } rows[] = {
        {"formatted.html", "formatted"}, {"minified.html", "minified"},
        {"listings.json", "listings"},   {"gbk.html", "gbk"},
        {"entities.html", "entities"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page);
        const std::string name = row.name;
        const auto r =
            RunCli({"search", "--profile", kDir + "function-" + name + ".ini", "--from", "北京", "--to", "上海",
                    "--date", "2-5", "--keywords", kDir + "keywords.txt", "--page", kDir + row.page});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, ReadAll(kDir + name + ".out"));
        EXPECT_EQ(r.err, ReadAll(kDir + name + ".err"));
    }
}

} // namespace
} // namespace tw
