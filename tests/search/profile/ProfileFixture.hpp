#pragma once
// Site profiles built in memory for the search tests: rule lists from their lines, and a profile
// that reads title, link and telephone from block lines 1 to 3 ("<label>: value").
#include "search/profile/SiteProfile.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tw::testing {

// A rule list holding 'rules' as its numbered lines 0, 1, ...
inline RuleList Rules(std::vector<std::string> rules) {
    std::map<long long, std::string> stored;
    for (std::size_t i = 0; i < rules.size(); ++i)
        stored.emplace(static_cast<long long>(i), rules[i]);
    return RuleList(static_cast<long long>(rules.size()), std::move(stored));
}

// Columns 0 (title), 1 (link) and 2 (telephone) from block lines 1, 2 and 3, each line the label,
// ": " and the value.
inline SiteProfile LineColumnsProfile(const std::string& titleLabel, const std::string& linkLabel,
                                      const std::string& phoneLabel) {
    SiteProfile p;
    p.TitleColumn = 0;
    p.UrlColumn = 1;
    p.PhoneColumn = 2;
    p.RuleFormat = u"^(\\d+)\\|([^|]*)\\|(.*)$";
    p.ColumnRules =
        Rules({"1|$1|" + titleLabel + ": (.*)", "2|$1|" + linkLabel + ": (.*)", "3|$1|" + phoneLabel + ": (.*)"});
    return p;
}

} // namespace tw::testing
