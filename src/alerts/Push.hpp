#pragma once
// The push to the phone: one HTTP request to a push service after a run with something to announce,
// built from the profile's [alerts] templates (a run's hits may take several: Announcement.hpp).
// Placeholders: [TITLE] (票), [COUNT] (the number of hits the push carries) and [TEXT] (the
// headline, then the push's hits' lines, cut to kMaxPushTextBytes on a character boundary). They are filled in UTF-8:
// percent-encoded in the address and in a form body, JSON-escaped in a body whose type names json, as they stand in any
// other body. Tested by PushTest.cpp.
#include "text/PercentEncoding.hpp" // PercentEncode, which the push uses

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

constexpr std::size_t kMaxPushTextBytes = 1500;

// The placeholders of the templates, in the order of PushPlaceholder.
enum class PushPlaceholder { Title, Count, Text };
inline constexpr std::array<std::string_view, 3> kPushPlaceholders{"[TITLE]", "[COUNT]", "[TEXT]"};
constexpr std::string_view kDefaultPushType = "application/x-www-form-urlencoded";

// The [alerts] templates, in UTF-8.
struct PushTemplate {
    std::string Url;
    std::string Body; // empty: the request is a GET
    std::string Type; // empty: kDefaultPushType
};

// What a run announces, in UTF-8.
struct PushMessage {
    std::string Title; // 票
    long long Count = 0;
    std::string Text; // 有N张票 or 有N张新票, then the hits' lines
};

struct PushRequest {
    bool Post = false;
    std::string Url;
    std::string Body;
    std::string Type; // the Content-Type of a POST
};

PushRequest BuildPush(const PushTemplate& pushTemplate, const PushMessage& message);

// 'text' cut to at most 'maxBytes' without splitting a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);
// The text as the inside of a JSON string.
std::string JsonEscape(std::string_view text);

} // namespace tw
