#pragma once
// The profile checker: every rule of a site profile that cannot work, found without a page. A
// search meets such a rule at the first block (or never finds a block); the checker names it at
// once, with the section and the rule. Tested by ProfileCheckTest.cpp.
#include "ini/IniFile.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"

#include <string>
#include <vector>

namespace tw {

struct ProfileFinding {
    std::string Place; // "[columsrules] rule 4", "[options] breaktags"
    std::string Text;  // what cannot work, with the pattern engine's message where it has one
};

// The findings for 'profile', read from 'ini' (the same file: the checker also reads the keys of
// [options] as written). Texts are in 'codePage'. No findings: every rule can work.
std::vector<ProfileFinding> CheckSiteProfile(const SiteProfile& profile, const IniFile& ini, const CodePage& codePage);

} // namespace tw
