#include "search/record/RecordEvaluator.hpp"

#include "search/record/LinkResolve.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

#include <deque>
#include <exception>
#include <memory_resource>

namespace tw {

namespace {

constexpr std::size_t npos = std::string::npos;

// The column and value-replace rules, which share the profile's rule format.
BlockColumns CompiledColumns(const SiteProfile& profile, const CodePage& codePage) {
    const std::string ruleFormat = codePage.FromUtf16(profile.RuleFormat);
    std::vector<ColumnRule> columnRules = CompileColumnRules(profile, ruleFormat);
    return BlockColumns(std::move(columnRules), CompileReplaceRules(profile, ruleFormat), profile.TitleColumn);
}

} // namespace

RecordEvaluator::RecordEvaluator(const SiteProfile& profile, SearchHost& host, const CodePage& codePage,
                                 const Collation& collation, PageFetcher* detailFetcher)
    : RecordEvaluator(profile, host, codePage, collation, detailFetcher, true) {}

RecordEvaluator::RecordEvaluator(const SiteProfile& profile, SearchHost& host, const CodePage& codePage,
                                 const Collation& collation, ForPrejudger)
    : RecordEvaluator(profile, host, codePage, collation, nullptr, false) {}

RecordEvaluator::RecordEvaluator(const SiteProfile& profile, SearchHost& host, const CodePage& codePage,
                                 const Collation& collation, PageFetcher* detailFetcher, bool ownRepeatSets)
    : profile_(profile), host_(host), codePage_(codePage), collation_(collation),
      columns_(CompiledColumns(profile, codePage)), excludeRules_(CompileExcludeRules(profile, codePage)),
      title_(codePage, profile.Options.FreeTitle != 0, profile.DateColumn.has_value()),
      journey_(codePage, profile.Options.FreeTitle != 0), repeats_(collation, ownRepeatSets),
      detail_(profile, host, codePage, detailFetcher) {}

namespace {

// The departure and keyword lines of the run's host as they were when a page's prejudgers were
// made: a prejudger reads them on its own thread and writes nothing.
class InputsSnapshot : public NullSearchHost {
public:
    explicit InputsSnapshot(SearchHost& host) : departure_(host.DepartureText()) { host.ReadKeywordLines(keywords_); }
    std::string DepartureText() override { return departure_; }
    StringList KeywordLines() override { return keywords_; }
    std::uint64_t KeywordRevision() override { return 1; } // they never change

private:
    std::string departure_;
    StringList keywords_;
};

// What a prejudger found of a block: for a block that goes on to the repeat tests, all that
// settling it needs; else its title (the first of the prejudger's blocks rejected on their own
// only, as the run's notes quote the first rejected block of a page) or its error. Its texts live
// in the prejudger's pool: a thread that takes fresh memory for each would wait for the others
// taking theirs.
struct RecordPrejudgment : BlockPrejudgment {
    explicit RecordPrejudgment(std::pmr::memory_resource* pool)
        : Title(pool), Entry(pool), Url(pool), Phone(pool), UrlKey(pool), PhoneKey(pool) {}
    std::exception_ptr Error; // raised where the block is settled
    std::pmr::string Title, Entry, Url, Phone;
    std::pmr::string UrlKey, PhoneKey; // the repeat keys
    std::uint32_t UrlHash = 0, PhoneHash = 0;
    bool Masked = false;
    bool Excluded = false;
    std::exception_ptr ExcludeError; // of the data-exclude rules, read only once the repeat tests passed
};

// The first room of a piece's findings; it grows as the blocks need.
constexpr std::size_t kPieceFindingsBytes = 64 * 1024;

// What a prejudger found of the blocks of one piece, freed once the piece is settled.
struct RecordPiece : PrejudgedPiece {
    RecordPiece() : pool(kPieceFindingsBytes), found(&pool) {}
    std::pmr::monotonic_buffer_resource pool;
    std::pmr::deque<RecordPrejudgment> found; // (after pool: it goes first)
};

class RecordPrejudger : public BlockPrejudger {
public:
    RecordPrejudger(const SiteProfile& profile, SearchHost& host, const CodePage& codePage, const Collation& collation,
                    std::string_view base)
        : codePage_(codePage.ForAnotherThread()), collation_(collation.ForAnotherThread(codePage_)), inputs_(host),
          judge_(profile, inputs_, codePage_, collation_, RecordEvaluator::ForPrejudger{}) {
        judge_.ReadingPage({}, base);
    }
    std::unique_ptr<PrejudgedPiece> PieceBegins() override {
        judge_.PieceBegins();
        auto piece = std::make_unique<RecordPiece>();
        piece_ = piece.get();
        return piece;
    }
    void Prejudge(const StringList& block, const StringList& destinations, const StringList& dates,
                  PrejudgedBlock& out) override {
        judge_.Prejudge(block, destinations, dates, out,
                        [this]() -> RecordPrejudgment& { return piece_->found.emplace_back(&piece_->pool); });
    }

private:
    CodePage codePage_; // the thread's own converters and collator
    Collation collation_;
    InputsSnapshot inputs_;
    RecordEvaluator judge_;
    RecordPiece* piece_ = nullptr; // the piece being prejudged
};

const char* RejectionText(BlockVerdict verdict) {
    switch (verdict) {
    case BlockVerdict::AnotherJourney:
        return "rejected: the title names no wanted journey";
    case BlockVerdict::NoWantedDate:
        return "rejected: no wanted date in the title";
    case BlockVerdict::Keyword:
        return "rejected: a keyword occurs in the web address or telephone";
    case BlockVerdict::UrlRepeat:
        return "rejected: web address already seen in this search";
    case BlockVerdict::NoPhone:
        return "rejected: no telephone number";
    case BlockVerdict::PhoneRepeat:
        return "rejected: telephone number already seen in this search";
    case BlockVerdict::Excluded:
        return "rejected: data-exclude rule";
    default:
        return "rejected";
    }
}

} // namespace

std::unique_ptr<BlockPrejudger> RecordEvaluator::MakePrejudger() {
    if (detail_.On())
        return nullptr;
    return std::make_unique<RecordPrejudger>(profile_, host_, codePage_, collation_, pageBase_);
}

template <typename NewFacts>
void RecordEvaluator::Prejudge(const StringList& block, const StringList& destinations, const StringList& dates,
                               PrejudgedBlock& out, NewFacts&& newFacts) {
    const auto facts = [&]() -> RecordPrejudgment& {
        if (!out.Facts)
            out.Facts = &newFacts();
        return static_cast<RecordPrejudgment&>(*out.Facts);
    };
    const auto rejectedAlone = [&](BlockVerdict verdict) {
        out.Verdict = verdict;
        if (!titleKept_)
            facts().Title.assign(LastTitle());
        titleKept_ = true;
    };
    verdict_ = BlockVerdict::Unknown;
    try {
        if (const std::optional<BlockVerdict> rejected = JudgeAlone(block, destinations, dates, nullptr)) {
            rejectedAlone(*rejected);
            return;
        }
        RecordPrejudgment& found = facts();
        found.Title.assign(Column(profile_.TitleColumn, "validtitlecol"));
        found.Url.assign(Column(profile_.UrlColumn, "excludeurlcol"));
        found.Phone.assign(TestedPhone());
        found.Masked = PhoneMasked();
        found.Entry.assign(TrimView(entry_));
        found.UrlKey.assign(repeats_.UrlKey());
        found.PhoneKey.assign(repeats_.PhoneKey());
        found.UrlHash = repeats_.UrlHash();
        found.PhoneHash = repeats_.PhoneHash();
        try {
            found.Excluded = IsExcluded();
        } catch (...) {
            found.ExcludeError = std::current_exception();
        }
        out.Verdict = BlockVerdict::Hit;
    } catch (const RuleError& e) {
        if (e.InBlock() && profile_.Options.Lenient) {
            rejectedAlone(BlockVerdict::BlockError);
            return;
        }
        facts().Error = std::current_exception();
    } catch (...) {
        facts().Error = std::current_exception();
    }
}

bool RecordEvaluator::Settle(PrejudgedBlock& block) {
    auto* found = static_cast<RecordPrejudgment*>(block.Facts);
    settled_ = true;
    settledTitle_.assign(found ? std::string_view(found->Title) : std::string_view());
    verdict_ = BlockVerdict::Unknown;
    if (found && found->Error)
        std::rethrow_exception(found->Error);
    if (block.Verdict != BlockVerdict::Hit) {
        verdict_ = block.Verdict;
        return false;
    }
    repeats_.Put(found->UrlKey, found->PhoneKey, found->UrlHash, found->PhoneHash);
    const auto excluded = [found] {
        if (found->ExcludeError)
            std::rethrow_exception(found->ExcludeError);
        return found->Excluded;
    };
    if (const std::optional<BlockVerdict> rejected = JudgeRepeats(found->Phone, found->Masked, excluded))
        return Reject(*rejected, nullptr);
    return Accept(found->Entry, found->Url, found->Phone, found->Title, nullptr);
}

std::string_view RecordEvaluator::LastTitle() const {
    if (settled_)
        return settledTitle_;
    if (profile_.TitleColumn < 0 || !columns_.Has(profile_.TitleColumn))
        return {};
    return columns_[static_cast<std::size_t>(profile_.TitleColumn)];
}

RecordEvaluator::~RecordEvaluator() = default;

bool RecordEvaluator::EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates) {
    return Evaluate(block, destinations, dates, nullptr);
}

bool RecordEvaluator::EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates,
                                    EvaluationTrace& trace) {
    return Evaluate(block, destinations, dates, &trace);
}

void RecordEvaluator::ReadingPage(std::string_view name, std::string_view base) {
    pageBase_.assign(base);
    detail_.ReadingPage(name, base);
}

StringList RecordEvaluator::BuildColumns(const StringList& block) {
    columns_.Fill(block, false);
    return StringList(columns_.begin(), columns_.end());
}

bool RecordEvaluator::Evaluate(const StringList& block, const StringList& destinations, const StringList& dates,
                               EvaluationTrace* trace) {
    auto traceColumns = [&] {
        if (trace)
            trace->Columns.assign(columns_.begin(), columns_.end());
    };
    verdict_ = BlockVerdict::Unknown;
    settled_ = false;
    try {
        const bool hit = Judge(block, destinations, dates, trace);
        traceColumns();
        return hit;
    } catch (const RuleError& e) {
        traceColumns();
        if (trace)
            trace->Rule = e.Rule();
        if (!e.InBlock() || !profile_.Options.Lenient)
            throw;
        if (trace)
            trace->Verdict = std::string("rejected: error in this block: ") + e.what();
        verdict_ = BlockVerdict::BlockError;
        return false;
    }
}

bool RecordEvaluator::Reject(BlockVerdict verdict, EvaluationTrace* trace) {
    verdict_ = verdict;
    if (trace)
        trace->Verdict = RejectionText(verdict);
    return false;
}

bool RecordEvaluator::Accept(std::string_view entry, std::string_view url, std::string_view phone,
                             std::string_view title, EvaluationTrace* trace) {
    host_.AppendHit(entry, url, phone, title);
    host_.AppendResult(kSeparatorLine);
    verdict_ = BlockVerdict::Hit;
    if (trace)
        trace->Verdict = "hit";
    return true;
}

std::optional<BlockVerdict> RecordEvaluator::JudgeAlone(const StringList& block, const StringList& destinations,
                                                        const StringList& dates, EvaluationTrace* trace) {
    repeats_.Forget();
    phoneReady_ = false;
    columns_.Fill(block, trace == nullptr); // a trace shows every column

    switch (JudgeTitle(destinations, dates)) {
    case TitleVerdict::AnotherJourney:
        return BlockVerdict::AnotherJourney;
    case TitleVerdict::NoWantedDate:
        return BlockVerdict::NoWantedDate;
    case TitleVerdict::Keyword:
        return BlockVerdict::Keyword;
    case TitleVerdict::Accepted:
        break;
    }
    columns_.CompleteAll();
    FillFromListingPage(trace);

    // What the repeat tests record stays recorded when a later stage rejects the block. Both keys
    // are made first, so that both sets' slots are on their way from memory together.
    const std::string& url = Column(profile_.UrlColumn, "excludeurlcol");
    const std::string& phone = TestedPhone();
    if (!repeats_.Ready())
        repeats_.Make(url, phone);
    // The hit's text is made while both slots are on their way: it cannot fail, and most blocks
    // that come this far are hits.
    columns_.JoinTo(entry_); // in storage kept from hit to hit
    return std::nullopt;
}

template <typename Excluded>
std::optional<BlockVerdict> RecordEvaluator::JudgeRepeats(std::string_view phone, bool masked, Excluded&& excluded) {
    if (!repeats_.InsertUrl())
        return BlockVerdict::UrlRepeat;
    if (TrimView(phone).empty())
        return BlockVerdict::NoPhone;
    if (!masked && !repeats_.InsertPhone())
        return BlockVerdict::PhoneRepeat;
    if (excluded())
        return BlockVerdict::Excluded;
    return std::nullopt;
}

bool RecordEvaluator::Judge(const StringList& block, const StringList& destinations, const StringList& dates,
                            EvaluationTrace* trace) {
    if (const std::optional<BlockVerdict> rejected = JudgeAlone(block, destinations, dates, trace))
        return Reject(*rejected, trace);
    const std::string& url = Column(profile_.UrlColumn, "excludeurlcol");
    const std::string& phone = TestedPhone();
    if (const std::optional<BlockVerdict> rejected =
            JudgeRepeats(phone, PhoneMasked(), [this] { return IsExcluded(); }))
        return Reject(*rejected, trace);
    return Accept(TrimView(entry_), url, phone, Column(profile_.TitleColumn, "validtitlecol"), trace);
}

RecordEvaluator::TitleVerdict RecordEvaluator::JudgeTitle(const StringList& destinations, const StringList& dates) {
    // The departure box is read once for the block: nothing can change it during an evaluation.
    const std::string departure = host_.DepartureText();
    title_.Prepare(TrimView(departure), destinations, dates);
    if (title_.PassesNothing())
        return TitleVerdict::AnotherJourney;
    // (Read before the first pattern's own error, as the column of every pattern would be.)
    const std::string& title = Column(profile_.TitleColumn, "validtitlecol");
    if (!title_.Matches(title)) // the journey is looked for first: a title with neither is another journey
        return journey_.Names(TrimView(departure), destinations, title) ? TitleVerdict::NoWantedDate
                                                                        : TitleVerdict::AnotherJourney;
    if (profile_.DateColumn) {
        // The date column is read whenever the journey passes, so that a profile whose column is
        // missing fails at the first such block, not only where the title lacks the date.
        const std::string& dateText = Column(*profile_.DateColumn, "validdatecol");
        if (!title_.NamesDate(dateText) && !title_.NamesDate(Column(profile_.TitleColumn, "validtitlecol")))
            return TitleVerdict::NoWantedDate;
    }
    ResolveLinkColumn();
    PrepareRepeatKeys();
    // Looked for at the first title pattern that matches: the answer does not depend on the pair.
    const bool keywordFound = KeywordInAddressOrPhone();
    title_.RaiseErrorsAfterMatch();
    return keywordFound ? TitleVerdict::Keyword : TitleVerdict::Accepted;
}

bool RecordEvaluator::KeywordInAddressOrPhone() {
    // Plain byte searches in the web address and the telephone. The columns are read as a search
    // keyword by keyword would read them: the address for the first non-blank keyword, the
    // telephone only when that keyword is not in the address.
    const KeywordIndex& keywords = keywords_.Current(host_);
    if (keywords.First().empty())
        return false;
    const std::string& url = Column(profile_.UrlColumn, "excludeurlcol");
    return url.find(keywords.First()) != npos || keywords.In(TestedPhone()) || keywords.In(url);
}

void RecordEvaluator::PrepareRepeatKeys() {
    if (!columns_.Has(profile_.UrlColumn) || !columns_.Has(profile_.PhoneColumn))
        return;
    try {
        repeats_.Make(Column(profile_.UrlColumn, "excludeurlcol"), TestedPhone());
    } catch (const Error&) {
        repeats_.Forget(); // raised again where the keys are needed
    }
}

void RecordEvaluator::ResolveLinkColumn() {
    if (!profile_.Options.AbsoluteLinks || !columns_.Has(profile_.UrlColumn))
        return;
    const std::string& url = Column(profile_.UrlColumn, "excludeurlcol");
    if (!url.empty() && !HasScheme(url))
        columns_.Replace(static_cast<std::size_t>(profile_.UrlColumn), ResolveLink(url, pageBase_));
}

const std::string& RecordEvaluator::TestedPhone() {
    const std::string& phone = Column(profile_.PhoneColumn, "excludetelephonecol");
    if (!profile_.Options.PhoneDigits)
        return phone;
    if (!phoneReady_) {
        phone_ = PhoneDigits(phone, codePage_);
        phoneReady_ = true;
    }
    return phone_.Text;
}

void RecordEvaluator::FillFromListingPage(EvaluationTrace* trace) {
    if (!detail_.On())
        return;
    const std::string url = Column(profile_.UrlColumn, "excludeurlcol");
    const std::string phone = TestedPhone();
    if (!detail_.Fill(columns_, url, phone, trace ? &trace->Detail : nullptr))
        return;
    // The replaced columns are read afresh: the link made absolute, the telephone's digits, the keys.
    ResolveLinkColumn();
    phoneReady_ = false;
    repeats_.Forget();
}

bool RecordEvaluator::IsExcluded() {
    for (const ExcludeRule& rule : excludeRules_) {
        if (!rule.Error.empty())
            throw RuleError(rule.Error, rule.Rule, false);
        if (!columns_.Has(rule.Column))
            throw RuleError(ListIndexMessage(rule.Column), rule.Rule, false);
        if (Contains(columns_[static_cast<std::size_t>(rule.Column)], rule.Text))
            return true;
    }
    return false;
}

} // namespace tw
