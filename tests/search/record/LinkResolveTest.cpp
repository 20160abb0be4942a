/*
 * Checks ResolveLink, which takes a link and the address of the page it stands on and returns the
 * address the link leads to. A table pairs bases and links with the exact text expected, and a
 * second test feeds in one path of 500,001 bytes. Whole strings are compared, so a lost slash,
 * query or fragment fails.
 */
#include "search/record/LinkResolve.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

// The examples of RFC 3986, section 5.4, against its base, and the forms listing pages write.
TEST(LinkResolve, ReferencesAgainstTheBase) {
    struct Row {
        const char* base;
        const char* reference;
        // A blank reference expects an empty string rather than the base, and one with its own
        // scheme, such as javascript:void(0), expects itself, so a result is not always a web
        // address.
        const char* resolved;
    } rows[] = {
        {"http://a/b/c/d;p?q", "g:h", "g:h"},
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "g?y#s", "http://a/b/c/g?y#s"},
        {"http://a/b/c/d;p?q", ";x", "http://a/b/c/;x"},
        {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "./", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../..", "http://a/"},
        {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
        {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
        {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
        {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
        {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
        {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
        {"http://a/b/c/d;p?q", "g#s/../x", "http://a/b/c/g#s/../x"},
        // listing pages
        {"http://piao.example/list?to=上海&page=2", "/detail/10001", "http://piao.example/detail/10001"},
        {"http://piao.example/s/list.html", "detail/1", "http://piao.example/s/detail/1"},
        {"http://piao.example/s/list.html", "?id=1", "http://piao.example/s/list.html?id=1"},
        {"https://piao.example:8443/s/list", "//m.piao.example/p", "https://m.piao.example/p"},
        {"http://piao.example", "detail/1", "http://piao.example/detail/1"},
        {"http://piao.example/list#top", "  /详情/1  ", "http://piao.example/详情/1"},
        {"http://piao.example/list", "http://other.example/1", "http://other.example/1"},
        {"http://piao.example/list", "javascript:void(0)", "javascript:void(0)"},
        {"http://piao.example/list", "", ""},
        {"http://piao.example/list", "   ", ""},
        // no base with a scheme (a page file named nowhere): as written
        {"", "/detail/1", "/detail/1"},
        {"list.html", "/detail/1", "/detail/1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ResolveLink(row.reference, row.base), row.resolved) << row.base << " + " << row.reference;
}

// Dot segments by the thousand cost one pass, without recursion.
TEST(LinkResolve, LongPathsOfDotSegments) {
    std::string reference;
    // Each round enters a and leaves it again, so the path stays at /x/ however many rounds run,
    // and only the final g is added to it.
    for (int i = 0; i < 100000; ++i)
        reference += "a/../";
    reference += "g";
    EXPECT_EQ(ResolveLink(reference, "http://h/x/y"), "http://h/x/g");
}

} // namespace
} // namespace tw
