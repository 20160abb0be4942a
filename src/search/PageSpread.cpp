#include "search/PageSpread.hpp"

#include "search/RunErrors.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

namespace tw {

std::uint64_t BlockKey(const StringList& block) {
    // The lines are read eight bytes a step, each line's length first, so that lines do not run
    // together.
    constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15u;
    const auto mix = [](std::uint64_t key, std::uint64_t word) {
        key = (key ^ word) * kMultiplier;
        return key ^ (key >> 29);
    };
    std::uint64_t key = 0xcbf29ce484222325u;
    for (const std::string& line : block) {
        key = mix(key, line.size());
        std::size_t at = 0;
        for (; at + sizeof(std::uint64_t) <= line.size(); at += sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, line.data() + at, sizeof word);
            key = mix(key, word);
        }
        if (at < line.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, line.data() + at, line.size() - at);
            key = mix(key, word);
        }
    }
    return key;
}

namespace {

// A piece's room for its blocks is taken at once for one block in so many of its bytes; a piece
// of smaller blocks grows the room as they come (PieceWorkers::WorkOn).
constexpr std::size_t kLeastBlockBytes = 64;

} // namespace

std::vector<std::size_t> PieceStarts(std::string_view text, std::size_t pieces, std::size_t leastBytes) {
    std::vector<std::size_t> starts{0};
    if (leastBytes == 0)
        leastBytes = 1;
    pieces = std::min(pieces, text.size() / leastBytes);
    for (std::size_t k = 1; k < pieces; ++k) {
        const std::size_t from = std::max(starts.back() + leastBytes, text.size() / pieces * k);
        if (from >= text.size())
            break;
        // The first line that begins at or after 'from'.
        const void* lf = std::memchr(text.data() + from - 1, '\n', text.size() - from + 1);
        if (!lf)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
        if (at >= text.size())
            break;
        starts.push_back(at);
    }
    return starts;
}

PieceWorkers::PieceWorkers(const SiteProfile& profile, const CodePage& codePage, std::string_view text,
                           std::vector<std::size_t> starts, std::vector<std::unique_ptr<BlockPrejudger>> judges,
                           const StringList& destinations, const StringList& dates, bool keys)
    : profile_(profile), codePage_(codePage), text_(text), starts_(std::move(starts)), judges_(std::move(judges)),
      destinations_(destinations), dates_(dates), keys_(keys), results_(starts_.size()), done_(starts_.size(), false) {
    // The threads that start take every piece between them; a machine that starts none throws.
    try {
        for (std::size_t thread = 0; thread < std::min(judges_.size(), starts_.size()); ++thread)
            threads_.emplace_back([this, thread] { Work(*judges_[thread]); });
    } catch (const std::system_error&) {
        if (threads_.empty())
            throw;
    }
}

PieceWorkers::~PieceWorkers() {
    stop_ = true;
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void PieceWorkers::Work(BlockPrejudger& judge) {
    std::optional<BlockGatherer> gatherer;
    try {
        gatherer.emplace(profile_, codePage_.ForAnotherThread());
    } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The pieces this thread would have taken report what stopped it, the first piece first.
        for (std::size_t piece = next_++; piece < starts_.size(); piece = next_++) {
            results_[piece].Error = std::current_exception();
            done_[piece] = true;
        }
        ready_.notify_one();
        return;
    }
    for (std::size_t piece = next_++; piece < starts_.size() && !stop_; piece = next_++)
        WorkOn(piece, *gatherer, judge);
}

void PieceWorkers::WorkOn(std::size_t piece, BlockGatherer& gatherer, BlockPrejudger& judge) {
    // The piece's findings are made apart and moved into its result at the end: results of
    // neighbouring pieces share cache lines, which threads writing them all along would pass to
    // and fro.
    PieceResult result;
    try {
        result.Findings = judge.PieceBegins();
        const std::size_t end = piece + 1 < starts_.size() ? starts_[piece + 1] : text_.size();
        // Room for the blocks of a piece of small blocks taken at once: a thread that grows its
        // memory step by step waits for the others growing theirs. Room never written costs no
        // memory.
        const std::size_t room = (end - starts_[piece]) / kLeastBlockBytes + 1;
        result.Verdicts.reserve(room);
        if (keys_)
            result.Keys.reserve(room);
        const auto poll = [&] {
            if (stop_.load(std::memory_order_relaxed))
                throw RunStopped();
        };
        const auto onBlock = [&](const StringList& block) {
            PrejudgedBlock judged;
            judge.Prejudge(block, destinations_, dates_, judged);
            if (judged.Facts)
                result.Facts.push_back({result.Verdicts.size(), judged.Facts});
            result.Verdicts.push_back(static_cast<std::uint8_t>(judged.Verdict));
            if (keys_)
                result.Keys.push_back(BlockKey(block));
        };
        const auto onDropped = [&](std::size_t line) { result.DroppedLines.push_back({result.Verdicts.size(), line}); };
        result.End = gatherer.GatherPiece(text_, starts_[piece], end, poll, onBlock, onDropped);
    } catch (...) {
        result.Error = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    results_[piece] = std::move(result);
    done_[piece] = true;
    ready_.notify_one();
}

} // namespace tw
