#include "net/Connection.hpp"

#include "text/Error.hpp"
#include "text/FirstTouch.hpp"
#include "text/HugePages.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tw::net {
namespace {

// Moves the bytes of 'buffer' into a new allocation of 'capacity' bytes. The new allocation is
// advised to huge pages before the bytes are copied in, so the copy does not fault page by page.
void Regrow(std::string& buffer, std::size_t capacity) {
    std::string bigger = AdvisedBuffer(capacity);
    bigger.append(buffer);
    buffer.swap(bigger);
}

} // namespace

// The buffer has room for one byte more than the longest line, so ReadLine can see that a line is
// too long before the buffer is full of unread bytes.
Connection::Connection(std::unique_ptr<Stream> stream, std::string host, std::uint16_t port, std::size_t maxLineBytes)
    : stream_(std::move(stream)), host_(std::move(host)), port_(port), maxLineBytes_(maxLineBytes),
      buffer_(std::max(kReadBufferBytes, maxLineBytes + 1)) {}

std::unique_ptr<Stream> Connection::TakeStream() {
    if (begin_ != end_)
        return nullptr;
    return std::move(stream_);
}

bool Connection::IsStale() {
    return peerClosed_ || begin_ != end_ || stream_->IsStale();
}

void Connection::Write(std::string_view bytes, std::chrono::milliseconds timeout, NetWait& wait) {
    stream_->Write(bytes, timeout, wait);
}

bool Connection::Fill(std::chrono::milliseconds timeout, NetWait& wait) {
    if (peerClosed_)
        return false;
    if (begin_ == end_) {
        begin_ = end_ = 0;
    } else if (end_ == buffer_.size()) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t n = stream_->Read(buffer_.data() + end_, buffer_.size() - end_, timeout, wait);
    if (n == 0) {
        peerClosed_ = true;
        return false;
    }
    end_ += n;
    bytesReceived_ += n;
    return true;
}

std::string Connection::ReadLine(std::chrono::milliseconds timeout, NetWait& wait) {
    std::size_t scanned = 0; // bytes after begin_ already known to hold no line feed
    for (;;) {
        const std::size_t available = end_ - begin_;
        // The line feed may stand right after maxLineBytes_ bytes, hence the 1. With a limit of 4,
        // "abcd" and its line feed pass, while "abcde" fills the window of 5 without one and
        // throws. A CR counts towards the limit.
        const std::size_t window = std::min(available, maxLineBytes_ + 1);
        // Taken anew in each round, because Fill may move the bytes. 'scanned' counts from begin_
        // and so stays right.
        const char* start = buffer_.data() + begin_;
        if (const void* lf = std::memchr(start + scanned, '\n', window - scanned)) {
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
            // The line feed and a CR are consumed along with the line, though neither is returned.
            begin_ += length + 1;
            if (length > 0 && start[length - 1] == '\r')
                --length;
            return std::string(start, length);
        }
        if (available > maxLineBytes_)
            throw Error("Max line length exceeded.");
        scanned = available;
        if (!Fill(timeout, wait))
            throw Error("Connection Closed Gracefully.");
    }
}

void BodyBuffer::Append(const char* data, std::size_t size) {
    if (Bytes.size() - Used >= size) {
        std::memcpy(Bytes.data() + Used, data, size);
    } else {
        // Cuts off leftovers of an earlier fetch, so that the new bytes land directly behind the
        // body and not after old ones.
        Bytes.resize(Used);
        Bytes.append(data, size);
    }
    Used += size;
}

std::size_t Connection::TakeBuffered(std::uint64_t count, BodyBuffer* out) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - begin_));
    if (out)
        out->Append(buffer_.data() + begin_, n);
    begin_ += n;
    return n;
}

std::uint64_t Connection::ReadInto(BodyBuffer& out, std::uint64_t limit, bool announced,
                                   std::chrono::milliseconds timeout, NetWait& wait) {
    std::string& bytes = out.Bytes;
    std::uint64_t total = 0;
    // The room of an announced body is made resident by a few threads ahead of the stream, at most
    // kBodyTouchAheadBytes beyond the bytes that came: the system's clearing of a large body's
    // pages is then not paid by the receiving thread alone, and a false length still costs no
    // memory.
    PageToucher toucher;     // done before the buffer it touches can go
    std::size_t touched = 0; // the room before this is resident or being made so
    while (total < limit && !peerClosed_) {
        if (out.Used == bytes.size()) {
            // A step is cleared while it is in the cache, just before the stream fills it. A full
            // buffer grows to what an announced body still lacks (its first room has been filled
            // by bytes that came, so the length is no bare claim), else to kBodyGrowth times its
            // size, never past the limit: the memory written follows the bytes that came.
            const std::uint64_t left = limit - total;
            const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBodyStepBytes));
            if (out.Used + step > bytes.capacity()) {
                const std::uint64_t grown = kBodyGrowth * std::max<std::uint64_t>(bytes.capacity(), kBodyStepBytes);
                const std::uint64_t room = announced ? out.Used + left : std::min(grown, out.Used + left);
                toucher.Wait();
                Regrow(bytes, static_cast<std::size_t>(std::max<std::uint64_t>(out.Used + step, room)));
                touched = out.Used; // (the bytes copied in)
            }
            if (announced && bytes.capacity() >= kFirstTouchMinBytes && out.Used + kBodyTouchAheadBytes / 2 > touched &&
                touched < bytes.capacity()) {
                const std::size_t ahead = std::min(bytes.capacity() - touched, kBodyTouchAheadBytes);
                toucher.Start(bytes.data() + touched, ahead);
                touched += ahead;
            }
            bytes.resize(out.Used + step);
        }
        const std::size_t room =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - out.Used, limit - total));
        const std::size_t n = stream_->Read(bytes.data() + out.Used, room, timeout, wait);
        if (n == 0)
            peerClosed_ = true;
        out.Used += n;
        bytesReceived_ += n;
        total += n;
    }
    return total;
}

bool Connection::ReadBytes(std::uint64_t count, BodyBuffer* out, std::chrono::milliseconds timeout, NetWait& wait) {
    count -= TakeBuffered(count, out);
    if (count == 0)
        return true;
    if (out) {
        // A first step for a fresh buffer; one kept from an earlier fetch usually has the room.
        const std::size_t wanted =
            out->Used + static_cast<std::size_t>(std::min<std::uint64_t>(count, kMaxBodyReserveBytes));
        if (wanted > out->Bytes.capacity()) {
            out->Bytes.resize(out->Used);
            Regrow(out->Bytes, std::max(wanted, 2 * out->Bytes.capacity()));
        }
        return ReadInto(*out, count, true, timeout, wait) == count;
    }
    while (count > 0) {
        if (!Fill(timeout, wait))
            return false;
        count -= TakeBuffered(count, nullptr);
    }
    return true;
}

std::uint64_t Connection::ReadToClose(BodyBuffer* out, std::chrono::milliseconds timeout, NetWait& wait,
                                      std::uint64_t limit) {
    std::uint64_t total = TakeBuffered(limit, out);
    if (out)
        return total + ReadInto(*out, limit - total, false, timeout, wait);
    while (total < limit && Fill(timeout, wait))
        total += TakeBuffered(limit - total, nullptr);
    return total;
}

} // namespace tw::net
