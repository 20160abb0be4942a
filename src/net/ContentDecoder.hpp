#pragma once
// Undoing the content coding of a response body ("Content-Encoding"): gzip, and deflate in both
// forms servers send (zlib-wrapped, as written down for HTTP, and raw, as some servers send it and
// browsers accept). Used for pages the site profile asks compressed, and for gzip or deflate pages a
// site sends unasked. Tested by
// ContentDecoderTest.cpp and, over a socket, by HttpClientTest.cpp.
#include <cstdint>
#include <string>
#include <string_view>

namespace tw::net {

// The value of "Accept-Encoding" sent when compressed pages are asked for.
inline constexpr std::string_view kCompressedAcceptEncodingValue = "gzip, deflate";

enum class ContentCoding {
    Identity, // no coding, or "identity"
    Gzip,     // "gzip" or "x-gzip"
    Deflate,  // "deflate"
    Other,    // anything else: a coding this client never asks for
};

// The coding named by a "Content-Encoding" value (letter case ignored). A list of several codings
// is Other: no server is asked for more than one.
ContentCoding ContentCodingOf(std::string_view value);

// "Page body cannot be decoded (gzip): <reason>."
std::string UndecodableMessage(std::string_view coding, std::string_view reason);

// Decodes 'encoded' ('coding' Gzip or Deflate) into 'out', replacing its bytes; the bytes of 'out'
// are overwritten where they are, so a buffer kept across fetches is not cleared again. Concatenated
// gzip members are decoded one after the other. Throws Error with UndecodableMessage for a damaged
// or cut stream, and with BodyTooLargeMessage as soon as the decoded body would pass
// 'maxDecodedBytes': 'out' never holds more than that (plus one decoding step).
void DecodeContent(ContentCoding coding, std::string_view encoded, std::string& out, std::uint64_t maxDecodedBytes);

} // namespace tw::net
