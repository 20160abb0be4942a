#include "net/ContentDecoder.hpp"

#include "net/Response.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace tw::net {
namespace {

// The first step of the decoded body; it grows by kGrowth while the stream goes on.
constexpr std::size_t kFirstStepBytes = 256 * 1024;
constexpr std::size_t kGrowth = 2;
// zlib counts its buffers in unsigned int: no single step is larger than this.
constexpr std::size_t kMaxStepBytes = 1u << 30;
// Deflate never packs more than about 1032 bytes into one: a size hint beyond that is false.
constexpr std::uint64_t kMaxRatio = 1032;

// A zlib header: compression method 8, a window of at most 32 KiB, and the check bits.
bool HasZlibHeader(std::string_view bytes) {
    if (bytes.size() < 2)
        return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    return (b0 & 0x0f) == 8 && (b0 >> 4) <= 7 && ((b0 << 8) | b1) % 31 == 0;
}

bool HasGzipMagic(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// The decoded size a gzip stream announces in its last four bytes (modulo 4 GiB), when it is
// believable; else a few times the encoded size.
std::uint64_t SizeHint(ContentCoding coding, std::string_view encoded) {
    const std::uint64_t guess =
        std::max<std::uint64_t>(kFirstStepBytes, 4 * static_cast<std::uint64_t>(encoded.size()));
    if (coding != ContentCoding::Gzip || encoded.size() < 18)
        return guess;
    const auto* tail = reinterpret_cast<const unsigned char*>(encoded.data() + encoded.size() - 4);
    const std::uint64_t size = tail[0] | tail[1] << 8 | tail[2] << 16 | static_cast<std::uint64_t>(tail[3]) << 24;
    return size > 0 && size <= kMaxRatio * encoded.size() ? size + 1 : guess;
}

// Makes 'bytes' 'size' long, keeping its first 'used' bytes; memory grows to exactly 'size' (a
// string's own growth may take up to twice what it is asked for).
void GrowTo(std::string& bytes, std::size_t used, std::size_t size) {
    if (size <= bytes.capacity()) {
        bytes.resize(size);
        return;
    }
    std::string bigger;
    bigger.reserve(size);
    bigger.append(bytes, 0, used);
    bigger.resize(size);
    bytes.swap(bigger);
}

class Inflater {
public:
    explicit Inflater(int windowBits) {
        if (inflateInit2(&stream_, windowBits) != Z_OK)
            throw Error("Out of memory.");
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream& Stream() { return stream_; }

private:
    z_stream stream_{};
};

} // namespace

ContentCoding ContentCodingOf(std::string_view value) {
    std::string name(TrimView(value));
    for (char& c : name)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (name.empty() || name == "identity")
        return ContentCoding::Identity;
    if (name == "gzip" || name == "x-gzip")
        return ContentCoding::Gzip;
    if (name == "deflate")
        return ContentCoding::Deflate;
    return ContentCoding::Other;
}

std::string UndecodableMessage(std::string_view coding, std::string_view reason) {
    std::string message = "Page body cannot be decoded (";
    message += coding;
    message += "): ";
    message += reason;
    message += '.';
    return message;
}

void DecodeContent(ContentCoding coding, std::string_view encoded, std::string& out, std::uint64_t maxDecodedBytes) {
    const std::string_view name = coding == ContentCoding::Gzip ? "gzip" : "deflate";
    std::size_t used = 0;
    struct Cut {
        std::string& Bytes;
        std::size_t& Used;
        ~Cut() { Bytes.resize(Used); }
    } cut{out, used};
    if (encoded.empty())
        return; // no body at all, e.g. a page of no bytes sent without one
    const bool gzip = coding == ContentCoding::Gzip;
    Inflater inflater(gzip ? 16 + MAX_WBITS : HasZlibHeader(encoded) ? MAX_WBITS : -MAX_WBITS);
    z_stream& stream = inflater.Stream();
    // One byte past the limit tells a body that is too long.
    const std::uint64_t cap = maxDecodedBytes == UINT64_MAX ? UINT64_MAX : maxDecodedBytes + 1;
    const std::uint64_t first = std::min<std::uint64_t>(SizeHint(coding, encoded), cap);
    if (out.size() < first)
        GrowTo(out, 0, static_cast<std::size_t>(first));
    std::string_view input = encoded;
    for (;;) {
        // A kept buffer may be longer than the limit allows: only the room below the cap is used.
        if (used == std::min<std::uint64_t>(out.size(), cap)) {
            const std::uint64_t grown = std::min<std::uint64_t>(cap, kGrowth * static_cast<std::uint64_t>(used));
            GrowTo(out, used, static_cast<std::size_t>(std::max<std::uint64_t>(grown, used + 1)));
        }
        const std::size_t inStep = std::min(input.size(), kMaxStepBytes);
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), cap));
        const std::size_t outStep = std::min(room - used, kMaxStepBytes);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(inStep);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = static_cast<uInt>(outStep);
        const int status = inflate(&stream, Z_NO_FLUSH);
        input.remove_prefix(inStep - stream.avail_in);
        used += outStep - stream.avail_out;
        if (used > maxDecodedBytes)
            throw Error(BodyTooLargeMessage(maxDecodedBytes));
        if (status == Z_STREAM_END) {
            // Another gzip member may follow; anything else behind the stream is left unread.
            if (gzip && HasGzipMagic(input)) {
                inflateReset(&stream);
                continue;
            }
            return;
        }
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
            throw Error(UndecodableMessage(name, stream.msg ? stream.msg : "damaged data"));
        if (status == Z_MEM_ERROR)
            throw Error("Out of memory.");
        if (status != Z_OK && status != Z_BUF_ERROR)
            throw Error(UndecodableMessage(name, stream.msg ? stream.msg : "damaged data"));
        if (input.empty() && used < room)
            throw Error(UndecodableMessage(name, "the stream is cut short")); // room left, no input
    }
}

} // namespace tw::net
