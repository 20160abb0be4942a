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
    if (HasRule("!" + name))
        return false;
    return HasRule(name) || HasRule("*" + name.substr(dot));
}

} // namespace tw::net
