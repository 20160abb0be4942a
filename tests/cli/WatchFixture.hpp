#pragma once
// Listing pages and profiles for the watcher's tests: pages in the example site's form, whose
// listings are numbered, and the example profile with an [alerts] and [options] section added.
#include "CliRunner.hpp"

#include <string>
#include <vector>

namespace tw::testing {

// One listing of the example form, for 北京-上海 on 2-5, with address item/<id>.
inline std::string Listing(int id, const std::string& note = "备注") {
    return "<div class=\"ticket\">\n"
           "  <h3>北京-上海 2-5 G" +
           std::to_string(id) +
           " 二等座</h3>\n"
           "  <a href=\"http://tickets.example.com/item/" +
           std::to_string(id) +
           "\">详情</a>\n"
           "  <span class=\"tel\">138-0000-" +
           std::to_string(1000 + id) +
           "</span>\n"
           "  <p>" +
           note +
           "</p>\n"
           "</div><!-- /ticket -->\n";
}

inline std::string Page(const std::vector<int>& ids) {
    std::string page = "<html><body>\n";
    for (int id : ids)
        page += Listing(id);
    return page + "</body></html>\n";
}

// The example profile whose page address points at 'base' ("http://127.0.0.1:port"), followed by
// 'extra' (more sections).
inline std::string ExampleProfile(const std::string& base, const std::string& extra) {
    std::string profile = ReadAll(std::string(TW_SOURCE_DIR) + "/examples/function.ini");
    const std::string example = "http://127.0.0.1:8080";
    profile.replace(profile.find(example), example.size(), base);
    return profile + "\n" + extra;
}

} // namespace tw::testing
