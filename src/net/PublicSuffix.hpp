#pragma once
// The Public Suffix List: the names under which anyone may register a domain ("com", "com.cn",
// "github.io"). No cookie may be set for such a name, or one site could set cookies that every
// site under it gets. The rules come from the list of Debian's publicsuffix package, turned into a
// table by the build (cmake/PublicSuffixTable.py), the same table for every platform. Tested by
// PublicSuffixTest.cpp.
#include <span>
#include <string_view>

namespace tw::net {

// Every rule of the list as the list writes it ("com.cn", "*.ck", "!www.ck"), in small letters,
// labels beyond ASCII in punycode, sorted by their bytes. Made by the build.
extern const std::span<const std::string_view> kPublicSuffixRules;
// The version of the list the table was made from.
extern const std::string_view kPublicSuffixListVersion;

// True when 'domain' (a host name, letter case ignored, without a leading or trailing dot) is a
// public suffix by the list's own algorithm: a rule names it; or a wildcard rule "*.<parent>"
// covers it and no exception rule "!<domain>" takes it out; or it is a single label (the list's
// implicit rule "*"). An empty name is one too.
bool IsPublicSuffix(std::string_view domain);

} // namespace tw::net
