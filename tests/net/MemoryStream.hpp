#pragma once
// Streams over memory for tests and fuzzers: every connection reads on from one shared script of
// server bytes, handed out in pieces of a set size, and records what the client wrote.
#include "net/Stream.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace tw::testing {

struct MemoryScript {
    std::string Bytes;        // what the server sends, over all connections
    std::size_t Offset = 0;   // how much of it has been read
    std::size_t Piece = 4096; // the most one Read gives
    std::string Written;      // what the client sent
    int Connects = 0;
};

class MemoryStream : public net::Stream {
public:
    explicit MemoryStream(std::shared_ptr<MemoryScript> script) : script_(std::move(script)) {}

    std::size_t Read(char* buffer, std::size_t size, std::chrono::milliseconds, net::NetWait& wait) override {
        wait.Tick();
        auto& s = *script_;
        const std::size_t n = std::min({size, s.Piece, s.Bytes.size() - s.Offset});
        std::copy_n(s.Bytes.data() + s.Offset, n, buffer);
        s.Offset += n;
        return n;
    }
    void Write(std::string_view bytes, std::chrono::milliseconds, net::NetWait&) override {
        script_->Written.append(bytes);
    }
    bool IsStale() override { return script_->Offset == script_->Bytes.size(); }

private:
    std::shared_ptr<MemoryScript> script_;
};

class MemoryConnector : public net::Connector {
public:
    explicit MemoryConnector(std::shared_ptr<MemoryScript> script) : script_(std::move(script)) {}
    std::unique_ptr<net::Stream> Connect(const std::string&, std::uint16_t, std::chrono::milliseconds,
                                         net::NetWait&) override {
        ++script_->Connects;
        return std::make_unique<MemoryStream>(script_);
    }

private:
    std::shared_ptr<MemoryScript> script_;
};

} // namespace tw::testing
