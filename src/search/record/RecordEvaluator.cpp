#include "search/record/RecordEvaluator.hpp"

#include "search/record/LinkResolve.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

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
    : profile_(profile), host_(host), codePage_(codePage), columns_(CompiledColumns(profile, codePage)),
      excludeRules_(CompileExcludeRules(profile, codePage)),
      title_(codePage, profile.Options.FreeTitle != 0, profile.DateColumn.has_value()),
      journey_(codePage, profile.Options.FreeTitle != 0), repeats_(collation),
      detail_(profile, host, codePage, detailFetcher) {}

std::string_view RecordEvaluator::LastTitle() const {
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

bool RecordEvaluator::Judge(const StringList& block, const StringList& destinations, const StringList& dates,
                            EvaluationTrace* trace) {
    auto reject = [&](BlockVerdict verdict, const char* why) {
        verdict_ = verdict;
        if (trace)
            trace->Verdict = why;
        return false;
    };
    repeats_.Forget();
    phoneReady_ = false;
    columns_.Fill(block, trace == nullptr); // a trace shows every column

    switch (JudgeTitle(destinations, dates)) {
    case TitleVerdict::AnotherJourney:
        return reject(BlockVerdict::AnotherJourney, "rejected: the title names no wanted journey");
    case TitleVerdict::NoWantedDate:
        return reject(BlockVerdict::NoWantedDate, "rejected: no wanted date in the title");
    case TitleVerdict::Keyword:
        return reject(BlockVerdict::Keyword, "rejected: a keyword occurs in the web address or telephone");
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
    if (!repeats_.InsertUrl())
        return reject(BlockVerdict::UrlRepeat, "rejected: web address already seen in this search");
    if (TrimView(phone).empty())
        return reject(BlockVerdict::NoPhone, "rejected: no telephone number");
    if (!PhoneMasked() && !repeats_.InsertPhone())
        return reject(BlockVerdict::PhoneRepeat, "rejected: telephone number already seen in this search");
    if (IsExcluded())
        return reject(BlockVerdict::Excluded, "rejected: data-exclude rule");

    host_.AppendHit(TrimView(entry_), Column(profile_.UrlColumn, "excludeurlcol"), phone,
                    Column(profile_.TitleColumn, "validtitlecol"));
    host_.AppendResult(kSeparatorLine);
    verdict_ = BlockVerdict::Hit;
    if (trace)
        trace->Verdict = "hit";
    return true;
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
