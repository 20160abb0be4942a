#pragma once
// The named character references of HTML ("&nbsp;", "&amp;", "&hellip;" ...).
#include <string_view>

namespace tw {

// The characters a named reference stands for, in UTF-8; empty when HTML has no reference of that
// name. 'name' is written without "&" and ";" and is case-sensitive ("&Amp;" is none).
std::string_view NamedReferenceUtf8(std::string_view name);

} // namespace tw
