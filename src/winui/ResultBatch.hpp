#pragma once
// The entries a run appends to the result list, waiting to go into the edit box together: an edit
// box takes a while for each insertion, whatever its size. Entries are joined with the box's line
// break, CR LF, inside an entry too. Tested by tests/winui/ResultBatchTest.cpp.
#include <cstddef>
#include <string>
#include <string_view>

namespace tw::winui {

// 'text' with each line break as CR LF, the edit box's own.
std::wstring WithCrLf(std::u16string_view text);

class ResultBatch {
public:
    // Adds an entry (an empty one too: an empty line). Returns true for the first entry of a batch.
    bool Add(std::u16string_view entry);
    bool Empty() const { return entries_ == 0; }
    // The text that appends the batch to a box whose text is 'boxLength' characters long (a line
    // break first unless the box is empty), and an empty batch; nothing when the batch is empty.
    std::wstring Take(std::size_t boxLength);
    void Clear();

private:
    std::wstring text_;
    std::size_t entries_ = 0;
};

} // namespace tw::winui
