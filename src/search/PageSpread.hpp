#pragma once
// A large page's blocks judged side by side: the page is cut into pieces at line breaks, a thread
// of its own gathers each piece and prejudges its blocks (BlockPrejudger), and the run's thread
// settles their judgement in page order, piece after piece as they are ready. What the run shows is the same as when
// one thread reads the whole page: the same blocks, dropped lines, verdicts, errors and hits, in the same order. Tested
// by PageSpreadTest.cpp.
#include "search/BlockEvaluator.hpp"
#include "search/page/BlockGatherer.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace tw {

// A key for a block's lines, the same for the same lines (a page's blocks against the page before).
std::uint64_t BlockKey(const StringList& block);

// Where 'text' is cut into at most 'pieces' pieces of at least 'leastBytes' bytes each: the
// pieces' first bytes, the first 0, each later one just after a line feed. One piece (no cut) for
// a text too short to cut or without line feeds to cut at.
std::vector<std::size_t> PieceStarts(std::string_view text, std::size_t pieces, std::size_t leastBytes);

// What the blocks of one piece gave, in page order: each block's verdict, what its prejudger found
// where it found something to keep, its key where keys were asked for, and the start lines whose
// block was dropped. Kept small, since the run's thread reads it from another thread's memory:
// most blocks are a verdict byte.
struct PieceResult {
    std::vector<std::uint8_t> Verdicts; // a BlockVerdict a block
    struct Found {
        std::size_t Block; // its index in the piece
        BlockPrejudgment* Facts;
    };
    std::vector<Found> Facts;
    std::vector<std::uint64_t> Keys; // BlockKey of each block, where keys were asked for
    struct Dropped {
        std::size_t Blocks; // the piece's blocks before it
        std::size_t Line;   // 1-based, counted in the piece
    };
    std::vector<Dropped> DroppedLines;
    BlockGatherer::PieceEnd End;
    std::exception_ptr Error; // what ended the piece's gathering (memory); its findings are then incomplete
    std::unique_ptr<PrejudgedPiece> Findings; // what Facts point into

    // Calls onDropped(line) and onBlock(block, key) in page order.
    template <typename OnDropped, typename OnBlock> void Replay(OnDropped&& onDropped, OnBlock&& onBlock) {
        std::size_t found = 0, dropped = 0;
        for (std::size_t block = 0; block < Verdicts.size(); ++block) {
            for (; dropped < DroppedLines.size() && DroppedLines[dropped].Blocks == block; ++dropped)
                onDropped(DroppedLines[dropped].Line);
            PrejudgedBlock judged{static_cast<BlockVerdict>(Verdicts[block]), nullptr};
            if (found < Facts.size() && Facts[found].Block == block)
                judged.Facts = Facts[found++].Facts;
            onBlock(judged, Keys.empty() ? 0 : Keys[block]);
        }
        for (; dropped < DroppedLines.size(); ++dropped)
            onDropped(DroppedLines[dropped].Line);
    }
};

// The threads of a page's pieces, started when it is made: a thread for each prejudger in
// 'judges' (at most one a piece) takes the pieces in page order, one after another, so that the
// first pieces are ready to settle while later ones are judged. 'starts' as PieceStarts gave them;
// 'keys' asks for each block's BlockKey. The text, the profile, the code
// page and the inputs must outlive it. Its destructor stops what still runs and waits for it.
class PieceWorkers {
public:
    PieceWorkers(const SiteProfile& profile, const CodePage& codePage, std::string_view text,
                 std::vector<std::size_t> starts, std::vector<std::unique_ptr<BlockPrejudger>> judges,
                 const StringList& destinations, const StringList& dates, bool keys);
    ~PieceWorkers();
    PieceWorkers(const PieceWorkers&) = delete;
    PieceWorkers& operator=(const PieceWorkers&) = delete;

    std::size_t Pieces() const { return starts_.size(); }
    // Piece 'piece' once it is ready, calling 'poll' first and about every kPollWait while it
    // waits ('poll' may throw to stop). The result is the caller's until Release(piece).
    template <typename Poll> PieceResult& Wait(std::size_t piece, Poll&& poll) {
        poll();
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_[piece]) {
            if (ready_.wait_for(lock, kPollWait) == std::cv_status::timeout) {
                lock.unlock();
                poll();
                lock.lock();
            }
        }
        return results_[piece];
    }
    static constexpr std::chrono::milliseconds kPollWait{10};
    // Frees what a ready piece found, once nothing of it is wanted any more.
    void Release(std::size_t piece) { results_[piece] = PieceResult(); }

private:
    // Takes the next piece not yet taken until none is left.
    void Work(BlockPrejudger& judge);
    void WorkOn(std::size_t piece, BlockGatherer& gatherer, BlockPrejudger& judge);

    const SiteProfile& profile_;
    const CodePage& codePage_;
    std::string_view text_;
    std::vector<std::size_t> starts_;
    std::vector<std::unique_ptr<BlockPrejudger>> judges_;
    const StringList& destinations_;
    const StringList& dates_;
    bool keys_;
    std::vector<PieceResult> results_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<bool> done_; // under mutex_
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> next_{0}; // the next piece to take
    std::vector<std::thread> threads_;
};

} // namespace tw
