#include "net/PublicSuffix.hpp"

#include <algorithm>
#include <string>

namespace tw::net {
namespace {

bool HasRule(std::string_view rule) {
    return std::binary_search(kPublicSuffixRules.begin(), kPublicSuffixRules.end(), rule);
}

} // namespace

bool IsPublicSuffix(std::string_view domain) {
    std::string name(domain);
    for (char& c : name)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return true; // a single label, the implicit rule "*"
    // The rules' texts built by appending (a literal before a temporary draws GCC's false restrict warning).
    std::string exception(1, '!');
    exception += name;
    if (HasRule(exception))
        return false;
    std::string wildcard(1, '*');
    wildcard += std::string_view(name).substr(dot);
    return HasRule(name) || HasRule(wildcard);
}

} // namespace tw::net
