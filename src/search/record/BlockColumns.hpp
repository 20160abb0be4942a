#pragma once
// The column list of one block: the column rules, then the value-replace rules, with the rules'
// errors raised in order. Searches that cannot fail may be put off until their column is read:
// most blocks are rejected by their title, and their other columns are never needed. Every error
// still comes where it would without putting off, since the searches put off raise none. The
// texts keep their storage from block to block. Tested through RecordEvaluatorTest.cpp.
#include "search/SearchRun.hpp"
#include "search/record/CompiledRules.hpp"
#include "text/Text.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace tw {

class BlockColumns {
public:
    // The title column 'titleColumn' is judged first, so it is never put off.
    BlockColumns(std::vector<ColumnRule> columnRules, std::vector<ReplaceRule> replaceRules, long long titleColumn);

    // Fills the list for 'block', which must outlive the reads of its columns. With 'putOff' the
    // searches that cannot fail are put off until their column is read (Column, CompleteAll).
    void Fill(const StringList& block, bool putOff);
    // Runs every search put off.
    void CompleteAll();

    std::size_t Count() const { return count_; }
    bool Has(long long index) const { return index >= 0 && static_cast<unsigned long long>(index) < count_; }
    // Column 'index', complete; a missing one is the error of the profile key "[datevalidcol] 'key'".
    const std::string& Column(long long index, const char* key) {
        if (!Has(index))
            ThrowMissing(index, key);
        Complete(static_cast<std::size_t>(index));
        return columns_[static_cast<std::size_t>(index)];
    }
    // Column 'index' (complete) becomes 'text'.
    void Replace(std::size_t index, std::string_view text) {
        Complete(index);
        columns_[index].assign(text);
    }
    // Column 'index' as filled (complete after CompleteAll, or when nothing was put off).
    const std::string& operator[](std::size_t index) const { return columns_[index]; }
    StringList::const_iterator begin() const { return columns_.begin(); }
    StringList::const_iterator end() const { return columns_.begin() + static_cast<std::ptrdiff_t>(count_); }
    // The list joined, each column followed by CR LF, into 'out' (its storage kept). After a Fill
    // that raised nothing, and CompleteAll.
    void JoinTo(std::string& out) const { JoinLines(columns_, out); }

private:
    // The column rules' part of Fill.
    void FillFromRules(const StringList& block, bool putOff);
    // The value-replace rules' part of Fill: each runs now, or is put off with its column.
    void ApplyReplaceRules(const StringList& block);
    // Runs the searches put off for column 'index' (its rule, then its value-replace rules).
    void Complete(std::size_t index) {
        if (pending_[index])
            RunPutOff(index);
    }
    void RunPutOff(std::size_t index);
    [[noreturn]] static void ThrowMissing(long long index, const char* key);

    std::vector<ColumnRule> columnRules_;
    std::vector<ReplaceRule> replaceRules_;
    long long titleColumn_;
    StringList columns_;
    std::size_t count_ = 0;
    const StringList* block_ = nullptr;        // the block whose columns they are
    std::vector<unsigned char> pending_;       // per column: its rule's search is put off
    std::vector<std::size_t> pendingReplaces_; // value-replace rules put off, in order; kDone when run
    static constexpr std::size_t kDone = static_cast<std::size_t>(-1);
};

} // namespace tw
