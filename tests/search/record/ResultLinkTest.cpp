// The address of a result line, with the https switch off (the first design) and on.
#include "search/record/ResultLink.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(ResultLineAddress, Table) {
    const std::optional<std::string> none;
    struct Row {
        std::string line;
        std::optional<std::string> off; // https switch off
        std::optional<std::string> on;  // https switch on
    } rows[] = {
        {"地址 http://a.example/x?id=1 详情", "http://a.example/x?id=1 详情", "http://a.example/x?id=1 详情"},
        {"https://a.example/x", none, "https://a.example/x"},
        {"see https://a.example/ or http://b.example/", "http://b.example/", "https://a.example/ or http://b.example/"},
        {"http://b.example/ then https://a.example/", "http://b.example/ then https://a.example/",
         "http://b.example/ then https://a.example/"},
        {"HTTPS://a.example/ HTTP://b.example/", none, none},
        {"httpss://a.example/", none, none},
        {"--------------------------------", none, none},
        {"", none, none},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ResultLineAddress(row.line, false), row.off) << row.line;
        EXPECT_EQ(ResultLineAddress(row.line, true), row.on) << row.line;
    }
}

} // namespace
} // namespace tw
