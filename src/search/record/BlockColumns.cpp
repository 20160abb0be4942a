#include "search/record/BlockColumns.hpp"

#include <algorithm>

namespace tw {

BlockColumns::BlockColumns(std::vector<ColumnRule> columnRules, std::vector<ReplaceRule> replaceRules,
                           long long titleColumn)
    : columnRules_(std::move(columnRules)), replaceRules_(std::move(replaceRules)), titleColumn_(titleColumn) {
    columns_.resize(columnRules_.size());
    pending_.resize(columnRules_.size());
}

void BlockColumns::Fill(const StringList& block, bool putOff) {
    block_ = &block;
    count_ = 0;
    pendingReplaces_.clear();
    FillFromRules(block, putOff);
    ApplyReplaceRules(block);
}

void BlockColumns::FillFromRules(const StringList& block, bool putOff) {
    for (ColumnRule& rule : columnRules_) {
        if (rule.ErrorBeforeIndex)
            throw RuleError(rule.Error, rule.Rule, false);
        const std::string* line = nullptr;
        if (!rule.AnyLine) {
            // A negative index fails in every block: a fault of the profile, even with lenient.
            if (rule.Line < 0 || static_cast<std::size_t>(rule.Line) >= block.size())
                throw RuleError(ListIndexMessage(rule.Line), rule.Rule, rule.Line >= 0);
            line = &block[static_cast<std::size_t>(rule.Line)];
        }
        if (!rule.Error.empty())
            throw RuleError(rule.Error, rule.Rule, false);
        std::string& column = columns_[count_];
        column.clear();
        // The title is judged first, so its column is never put off.
        pending_[count_] = putOff && line && rule.Pattern && static_cast<long long>(count_) != titleColumn_ &&
                           line->size() < rule.ErrorFreeBelow;
        if (pending_[count_]) {
            // Complete runs the search when the column is read.
        } else if (!rule.Pattern) {
            rule.Output.AppendLiteralTo(column);
        } else if (rule.AnyLine) {
            // No line matching leaves the groups empty: the template's literal text.
            for (const std::string& candidate : block) {
                if (rule.Pattern->Exec(candidate))
                    break;
            }
            rule.Output.AppendTo(column, *rule.Pattern);
        } else {
            rule.FillFrom(*line, column);
        }
        ++count_;
    }
}

void BlockColumns::ApplyReplaceRules(const StringList& block) {
    for (std::size_t r = 0; r < replaceRules_.size(); ++r) {
        ReplaceRule& rule = replaceRules_[r];
        if (rule.ErrorBeforeIndex)
            throw RuleError(rule.Error, rule.Rule, false);
        if (rule.Column < 0 || static_cast<std::size_t>(rule.Column) >= count_)
            throw RuleError(ListIndexMessage(rule.Column), rule.Rule, false);
        if (!rule.Error.empty())
            throw RuleError(rule.Error, rule.Rule, false);
        const auto c = static_cast<std::size_t>(rule.Column);
        if (pending_[c]) {
            // The column is at most its template filled with whole lines, unless a rule put off
            // before this one replaces in it: a replacement can grow it past any bound.
            const ColumnRule& columnRule = columnRules_[c];
            const std::size_t most =
                columnRule.Output.MostBytes(block[static_cast<std::size_t>(columnRule.Line)].size());
            const bool mayHaveGrown = std::any_of(pendingReplaces_.begin(), pendingReplaces_.end(), [&](std::size_t p) {
                return replaceRules_[p].Column == rule.Column;
            });
            if (!mayHaveGrown && most < rule.ErrorFreeBelow) {
                pendingReplaces_.push_back(r);
                continue;
            }
            Complete(c);
        }
        rule.ApplyTo(columns_[c]);
    }
}

void BlockColumns::RunPutOff(std::size_t index) {
    pending_[index] = false;
    ColumnRule& rule = columnRules_[index];
    rule.FillFrom((*block_)[static_cast<std::size_t>(rule.Line)], columns_[index]);
    for (std::size_t& r : pendingReplaces_) {
        if (r == kDone || static_cast<std::size_t>(replaceRules_[r].Column) != index)
            continue;
        replaceRules_[r].ApplyTo(columns_[index]);
        r = kDone;
    }
}

void BlockColumns::CompleteAll() {
    for (std::size_t c = 0; c < count_; ++c)
        Complete(c);
}

void BlockColumns::ThrowMissing(long long index, const char* key) {
    throw RuleError(ListIndexMessage(index), std::string("[datevalidcol] ") + key, false);
}

} // namespace tw
