#pragma once
// A listing's web address as written on its page, made absolute against the page's own address
// (RFC 3986, section 5.2: the reference resolution, dot segments removed), so that the result list
// can open it and a listing's own page can be fetched. Tested by LinkResolveTest.cpp.
#include <string>
#include <string_view>

namespace tw {

// Whether 'reference' begins with a scheme ("http:", "mailto:"): it is then absolute already.
bool HasScheme(std::string_view reference);

// 'reference' (blanks around it ignored) resolved against 'base', an absolute address. An absolute
// reference, an empty one and any reference when 'base' has no scheme are returned as written
// (trimmed). The fragment of 'reference' is kept; the base's is not. The bytes of both go through
// as they stand: nothing is encoded or decoded.
std::string ResolveLink(std::string_view reference, std::string_view base);

} // namespace tw
