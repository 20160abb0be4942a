/*
 * Turns a reference into an absolute address by cutting it and the base into parts, choosing for
 * each part which of the two supplies it, and joining the choice into a new string. The parts are
 * views into the caller's texts, so they serve only within the call. ResolveLink turns back early
 * unless the base has a scheme and the reference has none; the later steps rely on this when they
 * read the base's scheme unchecked.
 */
#include "search/record/LinkResolve.hpp"

#include "text/Text.hpp"

#include <optional>

namespace tw {

namespace {

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A reference split into its five parts (RFC 3986, appendix B); an absent part is nullopt.
struct Parts {
    std::optional<std::string_view> Scheme;
    std::optional<std::string_view> Authority;
    std::string_view Path;
    std::optional<std::string_view> Query;
    std::optional<std::string_view> Fragment;
};

Parts Split(std::string_view text) {
    Parts parts;
    if (HasScheme(text)) {
        const std::size_t colon = text.find(':');
        parts.Scheme = text.substr(0, colon);
        text.remove_prefix(colon + 1);
    }
    // The fragment goes first, since it may itself hold '?', and the query before the authority,
    // since it may hold '/'. In "//h?u=/a" the host is thus "h" and the path empty.
    if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
        parts.Fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    if (const std::size_t question = text.find('?'); question != std::string_view::npos) {
        parts.Query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const std::size_t slash = text.find('/');
        parts.Authority = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    parts.Path = text;
    return parts;
}

// RFC 3986, 5.2.4: "." and ".." segments removed, one pass over the input.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            // Two of the three characters go: the second slash stays to open the next segment.
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // The slash after ".." stays, and the last segment written is taken back: for
            // "/a/b/../c" the output shrinks from "/a/b" to "/a", then gains "/c". With nothing
            // left to take back, the ".." just vanishes.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const std::size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // A segment is moved with its leading slash, so the search starts behind it; at least
            // one character goes each time and the loop ends.
            const std::size_t next = input.find('/', input.front() == '/' ? 1 : 0);
            const std::size_t length = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, length));
            input.remove_prefix(length);
        }
    }
    return output;
}

// RFC 3986, 5.2.3: the reference's path below the base's directory.
std::string Merge(const Parts& base, std::string_view path) {
    std::string merged;
    if (base.Authority && base.Path.empty())
        merged = "/";
    else if (const std::size_t slash = base.Path.rfind('/'); slash != std::string_view::npos)
        merged.assign(base.Path.substr(0, slash + 1));
    merged.append(path);
    return merged;
}

std::string Compose(std::string_view scheme, const std::optional<std::string_view>& authority, std::string_view path,
                    const std::optional<std::string_view>& query, const std::optional<std::string_view>& fragment) {
    std::string out(scheme);
    out += ':';
    if (authority) {
        out += "//";
        out += *authority;
    }
    out += path;
    // A query that is present but empty still writes its '?'; only an absent one writes nothing.
    if (query) {
        out += '?';
        out += *query;
    }
    if (fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

} // namespace

bool HasScheme(std::string_view reference) {
    if (reference.empty() || !IsAlpha(reference.front()))
        return false;
    for (const char c : reference.substr(1)) {
        if (c == ':')
            return true;
        // A character no scheme may have, met before the colon, settles it: "a/b:c" is relative.
        if (!IsAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

std::string ResolveLink(std::string_view reference, std::string_view base) {
    reference = TrimView(reference);
    if (reference.empty() || HasScheme(reference) || !HasScheme(base))
        return std::string(reference);
    const Parts b = Split(base);
    const Parts r = Split(reference);
    // (The reference has no scheme: that case returned above.)
    if (r.Authority)
        return Compose(*b.Scheme, r.Authority, RemoveDotSegments(r.Path), r.Query, r.Fragment);
    if (r.Path.empty())
        return Compose(*b.Scheme, b.Authority, b.Path, r.Query ? r.Query : b.Query, r.Fragment);
    const std::string path = r.Path.front() == '/' ? RemoveDotSegments(r.Path) : RemoveDotSegments(Merge(b, r.Path));
    return Compose(*b.Scheme, b.Authority, path, r.Query, r.Fragment);
}

} // namespace tw
