#include "net/ContentDecoder.hpp"

#include "net/Response.hpp"
#include "text/Error.hpp"
#include "text/HugePages.hpp"
#include "text/Text.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace tw::net {
namespace {

// The first room of the decoded body: kFirstStepRatio times the encoded size, at least
// kFirstStepBytes; it grows by kGrowth while the stream goes on (see RoomFor).
constexpr std::uint64_t kFirstStepBytes = 256 * 1024;
constexpr std::uint64_t kFirstStepRatio = 4;
constexpr std::uint64_t kGrowth = 2;
constexpr std::uint64_t kStatedTrust = 8;
// The decoded body's length grows by at most this much at a time, each step written while it is
// still in the processor's cache.
constexpr std::size_t kTouchStepBytes = 1u << 20;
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
// believable; else 0. It is only a claim of the stream, never a reservation by itself.
std::uint64_t StatedSize(ContentCoding coding, std::string_view encoded) {
    if (coding != ContentCoding::Gzip || encoded.size() < 18)
        return 0;
    const auto* tail = reinterpret_cast<const unsigned char*>(encoded.data() + encoded.size() - 4);
    const std::uint64_t size = tail[0] | tail[1] << 8 | tail[2] << 16 | static_cast<std::uint64_t>(tail[3]) << 24;
    return size <= kMaxRatio * encoded.size() ? size : 0;
}

// The room for a decoded body of 'used' bytes so far (0 at the start): a few times the encoded size
// at first, then kGrowth times the body. The stated size (and one byte to tell the end) is taken
// instead once it is within kStatedTrust times that room: a true claim then ends the growth at the
// body's own size, and a false one costs at most kStatedTrust times the room the bytes needed.
std::uint64_t RoomFor(std::uint64_t used, std::string_view encoded, std::uint64_t stated) {
    const std::uint64_t room =
        std::max({kFirstStepBytes, kFirstStepRatio * static_cast<std::uint64_t>(encoded.size()), kGrowth * used});
    if (stated > 0 && stated + 1 > used && stated + 1 <= kStatedTrust * room)
        return stated + 1;
    return room;
}

// Gives 'bytes' room past its first 'used' bytes: a full string (or, before the first byte, one
// smaller than 'capacity') moves into a new one of 'capacity' bytes (the used bytes copied), and
// its length grows by at most kTouchStepBytes within its
// capacity. Memory past the length is never written, so room taken ahead of the bytes costs
// address space, not memory, until the body fills it. New room is advised to huge pages before its
// first byte is written: a 50 MB page then costs a few dozen page faults instead of thousands.
void MakeRoom(std::string& bytes, std::size_t used, std::size_t capacity) {
    if (used >= bytes.capacity() || (used == 0 && bytes.capacity() < capacity)) {
        std::string bigger = AdvisedBuffer(capacity);
        bigger.append(bytes, 0, used);
        bytes.swap(bigger);
    }
    bytes.resize(std::min(bytes.capacity(), used + kTouchStepBytes));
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
    const std::uint64_t stated = StatedSize(coding, encoded);
    std::string_view input = encoded;
    for (;;) {
        // A kept buffer's old bytes are room, overwritten as they are; only the room below the cap
        // is used.
        if (used == std::min<std::uint64_t>(out.size(), cap)) {
            const std::uint64_t room = std::min<std::uint64_t>(cap, RoomFor(used, encoded, stated));
            MakeRoom(out, used, static_cast<std::size_t>(std::max<std::uint64_t>(room, used + 1)));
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
