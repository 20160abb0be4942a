/*
 * Reads an HTTP response from a Connection in two steps that must run in this order, since both
 * take their bytes from the same stream. ReadResponseHead consumes everything up to the empty
 * line, and ReadBody then uses that head to decide how the body is framed and where it ends.
 * ReadBodyInto does the framing work for both the kept and the dropped body, checking the byte
 * limit as it goes. The number parsers report bad text by their return value, not by an exception.
 */
#include "net/Response.hpp"

#include "text/Error.hpp"
#include "text/Text.hpp"

#include <algorithm>
#include <optional>

namespace tw::net {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsDecimal(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A "Content-Length" value: a decimal number, or nothing when it is not one (or too large).
std::optional<std::uint64_t> ContentLengthOf(std::string_view text) {
    text = TrimView(text);
    if (!IsDecimal(text))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, as unsigned arithmetic would wrap silently. The condition is
        // value * 10 + digit > UINT64_MAX, rearranged so that no step of it can overflow.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

[[noreturn]] void ThrowClosed() {
    throw Error("Connection Closed Gracefully.");
}

// True when the comma-separated coding list of "Transfer-Encoding" names "chunked" (any case).
bool NamesChunked(std::string_view codings) {
    for (;;) {
        const std::size_t comma = codings.find(',');
        // With no comma left, substr takes npos as the whole remainder. "gzip, chunked;x=1" is
        // tried as "gzip" and then as "chunked".
        std::string_view coding = codings.substr(0, comma);
        coding = coding.substr(0, coding.find(';')); // parameters of a coding
        if (EqualsIgnoringCase(TrimView(coding), "chunked"))
            return true;
        if (comma == std::string_view::npos)
            return false;
        codings.remove_prefix(comma + 1);
    }
}

// True when the comma-separated list 'values' holds 'token' (letter case ignored).
bool ListsToken(std::string_view values, std::string_view token) {
    for (;;) {
        const std::size_t comma = values.find(',');
        if (EqualsIgnoringCase(TrimView(values.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            return false;
        values.remove_prefix(comma + 1);
    }
}

} // namespace

const std::string* ResponseHead::Find(std::string_view name) const {
    for (const auto& [key, value] : Headers)
        if (EqualsIgnoringCase(key, name))
            return &value;
    return nullptr;
}

std::vector<std::string_view> ResponseHead::FindAll(std::string_view name) const {
    // The views point into Headers, so they last only as long as the head and its header strings
    // stay unchanged.
    std::vector<std::string_view> values;
    for (const auto& [key, value] : Headers)
        if (EqualsIgnoringCase(key, name))
            values.emplace_back(value);
    return values;
}

bool ResponseHead::ClosesConnection() const {
    for (const char* name : {"Connection", "Proxy-Connection"})
        if (const std::string* value = Find(name); value && EqualsIgnoringCase(TrimView(*value), "close"))
            return true;
    // An HTTP/1.0 server keeps the connection only when it says so; without the word it closes the
    // connection soon after the answer, and a request sent on it meanwhile would be lost.
    if (StatusLine.size() >= 8 && EqualsIgnoringCase(std::string_view(StatusLine).substr(0, 8), "HTTP/1.0")) {
        for (std::string_view value : FindAll("Connection"))
            if (ListsToken(value, "keep-alive"))
                return false;
        return true;
    }
    return false;
}

// An unreadable status line leaves Status at -1, which counts as having a body.
bool ResponseHead::HasBody() const {
    return !(Status >= 100 && Status <= 199) && Status != 204 && Status != 304;
}

int StatusCodeOf(std::string_view statusLine) {
    const std::size_t first = statusLine.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return -1;
    const std::size_t gap = statusLine.find(' ', first);
    if (gap == std::string_view::npos)
        return -1;
    const std::size_t start = statusLine.find_first_not_of(' ', gap);
    if (start == std::string_view::npos)
        return -1;
    // For "HTTP/1.1 200 OK" start is 9 and the next space 12, giving the three bytes "200".
    // Without a further space the length is huge and substr stops at the end.
    const std::string_view word = statusLine.substr(start, statusLine.find(' ', start) - start);
    // Nine digits are at most 999999999, which fits an int of 32 bits, so the loop below needs no
    // overflow test.
    if (!IsDecimal(word) || word.size() > 9)
        return -1;
    int code = 0;
    for (char c : word)
        code = code * 10 + (c - '0');
    return code;
}

std::uint64_t ChunkSizeOf(std::string_view sizeLine) {
    sizeLine = sizeLine.substr(0, sizeLine.find(';'));
    sizeLine = sizeLine.substr(0, sizeLine.find(' '));
    while (!sizeLine.empty() && sizeLine.back() == '\t') // blanks allowed before an extension
        sizeLine.remove_suffix(1);
    if (sizeLine.empty())
        return 0;
    std::uint64_t size = 0;
    for (char c : sizeLine) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return 0;
        // The shift would push out the top four bits; a size that uses them already is refused.
        if (size > (UINT64_MAX >> 4))
            return 0;
        // Each digit adds four bits: "1A" gives 1, then 16 + 10 = 26.
        size = size << 4 | digit;
    }
    return size;
}

ResponseHead ReadResponseHead(Connection& connection, std::size_t maxHeaderLines, std::chrono::milliseconds timeout,
                              NetWait& wait) {
    ResponseHead head;
    head.StatusLine = connection.ReadLine(timeout, wait);
    head.Status = StatusCodeOf(head.StatusLine);
    for (std::size_t lines = 0;; ++lines) {
        std::string line = connection.ReadLine(timeout, wait);
        // The empty line is tested before the limit, so a head of exactly maxHeaderLines lines
        // passes. Folded lines and lines without a colon count too.
        if (line.empty())
            return head;
        if (lines >= maxHeaderLines)
            throw Error(std::string(kTooManyHeaderLines));
        if (line.front() == ' ' || line.front() == '\t') {
            // A folded line continues the header before it; one before any header is dropped.
            const std::string_view more = TrimView(line);
            if (!head.Headers.empty() && !more.empty()) {
                std::string& value = head.Headers.back().second;
                if (!value.empty())
                    value += ' ';
                value += more;
            }
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        head.Headers.emplace_back(Trim(std::string_view(line).substr(0, colon)),
                                  Trim(std::string_view(line).substr(colon + 1)));
    }
}

std::string BodyTooLargeMessage(std::uint64_t maxBodyBytes) {
    constexpr std::uint64_t kMiB = 1u << 20;
    // The first test also keeps a limit of 0 out of the MiB form. 3145728 reads "3 MiB"; 1572864
    // is not a whole number of MiB and is given in bytes.
    if (maxBodyBytes >= kMiB && maxBodyBytes % kMiB == 0)
        return "Response body exceeds " + std::to_string(maxBodyBytes / kMiB) + " MiB.";
    return "Response body exceeds " + std::to_string(maxBodyBytes) + " bytes.";
}

namespace {

void ReadBodyInto(Connection& connection, const ResponseHead& head, BodyBuffer* out, std::size_t maxHeaderLines,
                  std::chrono::milliseconds timeout, NetWait& wait, std::uint64_t maxBodyBytes) {
    if (!head.HasBody())
        return;
    const auto tooLarge = [&] { throw Error(BodyTooLargeMessage(maxBodyBytes)); };
    // Chunked framing goes first: with both headers present Content-Length is not looked at.
    if (const std::string* coding = head.Find("Transfer-Encoding"); coding && NamesChunked(*coding)) {
        std::uint64_t total = 0;
        for (;;) {
            const std::uint64_t size = ChunkSizeOf(connection.ReadLine(timeout, wait));
            if (size == 0)
                break;
            // 'total' never exceeds maxBodyBytes, so the subtraction cannot wrap, while total +
            // size could. With a limit of 10 and 8 bytes read, a chunk of 3 fails before its data
            // is read.
            if (size > maxBodyBytes - total)
                tooLarge();
            total += size;
            if (!connection.ReadBytes(size, out, timeout, wait))
                ThrowClosed();
            connection.ReadLine(timeout, wait); // the line end behind the data
        }
        // The trailer: header lines up to the empty line, all dropped.
        for (std::size_t lines = 0; !connection.ReadLine(timeout, wait).empty(); ++lines)
            if (lines >= maxHeaderLines)
                throw Error(std::string(kTooManyHeaderLines));
        return;
    }
    if (const std::string* length = head.Find("Content-Length")) {
        // A value that is no number falls through to reading up to the close.
        if (const auto count = ContentLengthOf(*length)) {
            if (*count > maxBodyBytes)
                tooLarge();
            if (*count > 0)
                connection.ReadBytes(*count, out, timeout, wait);
            return;
        }
    }
    // Up to the close: one byte past the limit tells a body that is too long.
    const std::uint64_t cap = maxBodyBytes == UINT64_MAX ? UINT64_MAX : maxBodyBytes + 1;
    // A limit of 10 gives a cap of 11, and 11 bytes counted mean too long. UINT64_MAX has no room
    // for one more, as adding 1 would wrap to 0.
    if (connection.ReadToClose(out, timeout, wait, cap) > maxBodyBytes)
        tooLarge();
}

} // namespace

void ReadBody(Connection& connection, const ResponseHead& head, std::string* out, std::size_t maxHeaderLines,
              std::chrono::milliseconds timeout, NetWait& wait, std::uint64_t maxBodyBytes) {
    if (!out) {
        ReadBodyInto(connection, head, nullptr, maxHeaderLines, timeout, wait, maxBodyBytes);
        return;
    }
    // The string's old bytes are room for the body; whatever happens it ends cut to the body.
    BodyBuffer body{*out};
    // A destructor does the cut so that it also happens when ReadBodyInto throws. 'cut' is
    // declared after 'body' and so is destroyed first, while 'body' still exists.
    struct Cut {
        BodyBuffer& Body;
        ~Cut() { Body.Finish(); }
    } cut{body};
    ReadBodyInto(connection, head, &body, maxHeaderLines, timeout, wait, maxBodyBytes);
}

} // namespace tw::net
