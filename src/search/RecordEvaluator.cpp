#include "search/RecordEvaluator.hpp"

#include "search/FreeTitle.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tw {

namespace {

constexpr std::size_t npos = std::string::npos;

std::string RuleName(std::string_view section, long long index) {
    std::string name(1, '[');
    name.append(section);
    name += "] rule ";
    name += std::to_string(index);
    return name;
}

std::string ListIndexMessage(long long index) {
    try {
        ThrowListIndexError(index);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

std::string ConversionMessage(std::string_view text) {
    try {
        StrToInt(text);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

// Splits 'line' with the rule format 'format' (its groups then hold the rule's parts). False, with
// the error in 'error', when the format is empty or does not compile. A format that finds no match
// leaves every group empty.
bool SplitRule(pattern::Matcher& format, std::string_view line, std::string& error) {
    try {
        format.Exec(line);
        return true;
    } catch (const Error& e) {
        error = e.what();
        return false;
    }
}

// A matcher for 'text', compiled now. False, with the error in 'error', when it cannot be.
std::unique_ptr<pattern::Matcher> CompiledMatcher(std::string_view text, std::string& error) {
    auto matcher = std::make_unique<pattern::Matcher>();
    matcher->SetExpression(text);
    try {
        matcher->SubExprCount();
    } catch (const Error& e) {
        error = e.what();
    }
    return matcher;
}

} // namespace

// ---- RuleTemplate --------------------------------------------------------------------------------

RuleTemplate::RuleTemplate(std::string_view t) {
    // "$n" (digits as far as they go), "${n}", "$&" and "${&}" are groups; groups above 14 are
    // empty; a backslash gives the character after it; any other "$" stands for itself.
    auto literal = [&](std::string_view text) {
        if (!pieces_.empty() && pieces_.back().Group < 0)
            pieces_.back().Size += text.size();
        else
            pieces_.push_back({-1, text_.size(), text.size()});
        text_.append(text);
    };
    auto group = [&](long g) {
        if (g <= pattern::kMaxGroups)
            pieces_.push_back({static_cast<int>(g)});
    };
    auto digits = [&](std::size_t& j) {
        long g = 0;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') {
            if (g <= pattern::kMaxGroups)
                g = g * 10 + (t[j] - '0');
            ++j;
        }
        return g;
    };
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = t[i];
        if (c == '\\') {
            literal(t.substr(i + 1 < n ? i + 1 : i, 1));
            i += i + 1 < n ? 2 : 1;
            continue;
        }
        if (c != '$' || i + 1 >= n) {
            literal(t.substr(i, 1));
            ++i;
            continue;
        }
        const char d = t[i + 1];
        if (d >= '0' && d <= '9') {
            std::size_t j = i + 1;
            group(digits(j));
            i = j;
            continue;
        }
        if (d == '&') {
            group(0);
            i += 2;
            continue;
        }
        if (d == '{') {
            const std::size_t j = i + 2;
            if (j + 1 < n && t[j] == '&' && t[j + 1] == '}') {
                group(0);
                i = j + 2;
                continue;
            }
            std::size_t k = j;
            const long g = digits(k);
            if (k > j && k < n && t[k] == '}') {
                group(g);
                i = k + 1;
                continue;
            }
        }
        literal("$");
        ++i;
    }
}

void RuleTemplate::AppendTo(std::string& out, const pattern::Matcher& matcher) const {
    for (const Piece& piece : pieces_) {
        if (piece.Group < 0)
            out.append(text_, piece.From, piece.Size);
        else
            out.append(matcher.Match(piece.Group));
    }
}

std::size_t RuleTemplate::MostBytes(std::size_t groupBytes) const {
    std::size_t bytes = 0;
    for (const Piece& piece : pieces_)
        bytes += piece.Group < 0 ? piece.Size : groupBytes;
    return bytes;
}

void RuleTemplate::AppendLiteralTo(std::string& out) const {
    for (const Piece& piece : pieces_) {
        if (piece.Group < 0)
            out.append(text_, piece.From, piece.Size);
    }
}

// ---- the rules, compiled for the run ---------------------------------------------------------------

// A rule that cannot work holds its error, raised where the evaluation of a block meets it: before
// the rule's index is used (the rule format, the index conversion) or after it (the pattern).
struct RecordEvaluator::ColumnRule {
    std::string Rule; // "[columsrules] rule 4"
    std::string Error;
    bool ErrorBeforeIndex = false;
    bool AnyLine = false; // "*": the first block line the pattern matches
    int Line = 0;
    RuleTemplate Template;
    std::unique_ptr<pattern::Matcher> Pattern; // none: the template's literal text
    std::size_t ErrorFreeBelow = 0;            // the pattern's searches in shorter lines cannot fail

    // The column the pattern finds in 'line', appended to 'column'.
    void FillFrom(const std::string& line, std::string& column) {
        Pattern->Exec(line);
        Template.AppendTo(column, *Pattern);
    }
};

struct RecordEvaluator::ReplaceRule {
    std::string Rule;
    std::string Error;
    bool ErrorBeforeIndex = false;
    int Column = 0;
    std::string Replacement;
    std::unique_ptr<pattern::Matcher> Pattern;
    std::size_t ErrorFreeBelow = 0; // the pattern's searches in shorter columns cannot fail

    void ApplyTo(std::string& column) {
        if (Pattern->Exec(column)) // a column without a match stays as it is
            column = Pattern->Replace(column, Replacement, true);
    }
};

struct RecordEvaluator::ExcludeRule {
    std::string Rule;
    std::string Error;
    int Column = 0;
    std::string Text; // plain text, not a pattern
};

struct RecordEvaluator::TitlePattern {
    std::string Rule; // "the title pattern 北京-上海.*2-5"
    std::string Error;
    std::unique_ptr<pattern::Matcher> Pattern;
    // When the pattern begins with plain text ("北京-上海") and has no escape (so no back-reference,
    // whose search could fail with an error): that text, which every match contains. Patterns of
    // the same destination share it, and are skipped at once when a title lacks it. The text is
    // the departure's part ("北京-", titleJourneyStart_), then the destination (titleLiterals_).
    std::size_t Literal = kNoLiteral; // index in titleLiterals_
    static constexpr std::size_t kNoLiteral = static_cast<std::size_t>(-1);
};

// The non-blank keyword lines by their first byte, so that a column is searched for all of them in
// one pass over its bytes.
struct RecordEvaluator::KeywordIndex {
    StringList Lines;           // the lines it was built from
    std::uint64_t Revision = 0; // the host's keyword revision they were read at
    std::string_view First;     // the first non-blank line; empty when there is none

    // A keyword's first eight bytes (fewer for a shorter one) as a word and the mask of the bytes
    // it has, so that most places of a column are ruled out without a compare.
    struct Keyword {
        std::uint64_t Head = 0, HeadMask = 0;
        std::string_view Text; // a view into Lines
    };
    // The keywords of one first byte, and the first bytes (up to eight) all of them share.
    struct Bucket {
        std::uint64_t Head = 0, HeadMask = 0;
        std::vector<Keyword> Keywords;
    };
    Bucket ByFirstByte[256];

    // The eight bytes of 'text' from 'at' on as a word (the first in the lowest byte); zeros past
    // its end.
    static_assert(std::endian::native == std::endian::little);
    static std::uint64_t HeadAt(std::string_view text, std::size_t at) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, std::min<std::size_t>(8, text.size() - at));
        return word;
    }
    static std::uint64_t MaskOf(std::size_t bytes) {
        return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
    }

    void Build(const StringList& lines) {
        Lines = lines;
        First = {};
        for (auto& bucket : ByFirstByte)
            bucket.Keywords.clear();
        for (const std::string& line : Lines) {
            if (TrimView(line).empty())
                continue; // blank lines reject nothing
            if (First.empty())
                First = line;
            ByFirstByte[static_cast<unsigned char>(line[0])].Keywords.push_back(
                {HeadAt(line, 0), MaskOf(line.size()), line});
        }
        for (Bucket& bucket : ByFirstByte) {
            if (bucket.Keywords.empty())
                continue;
            // The bytes every keyword of the bucket has, from the first on, as far as they agree.
            std::uint64_t mask = ~std::uint64_t{0};
            const std::uint64_t head = bucket.Keywords.front().Head;
            for (const Keyword& keyword : bucket.Keywords)
                mask &= keyword.HeadMask;
            for (const Keyword& keyword : bucket.Keywords) {
                const std::uint64_t differ = (keyword.Head ^ head) & mask;
                if (differ)
                    mask &= MaskOf(static_cast<std::size_t>(std::countr_zero(differ)) / 8);
            }
            bucket.Head = head & mask;
            bucket.HeadMask = mask;
        }
    }
    // True when any non-blank line occurs in 'text'.
    bool In(std::string_view text) const {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const Bucket& bucket = ByFirstByte[static_cast<unsigned char>(text[i])];
            if (bucket.Keywords.empty())
                continue;
            const std::uint64_t head = HeadAt(text, i);
            if ((head ^ bucket.Head) & bucket.HeadMask)
                continue;
            const std::size_t rest = text.size() - i;
            for (const Keyword& keyword : bucket.Keywords) {
                if (keyword.Text.size() <= rest && ((head ^ keyword.Head) & keyword.HeadMask) == 0 &&
                    (keyword.Text.size() <= 8 ||
                     std::memcmp(text.data() + i + 8, keyword.Text.data() + 8, keyword.Text.size() - 8) == 0))
                    return true;
            }
        }
        return false;
    }
};

namespace {

// How many web addresses and telephone numbers the last run on this thread recorded. A watcher runs
// the same search again and again, so the next run's repeat sets start at about the size they will
// reach.
struct RepeatSetSizes {
    std::size_t Urls = 0;
    std::size_t Phones = 0;
};
thread_local RepeatSetSizes tLastRunSets;

} // namespace

RecordEvaluator::RecordEvaluator(const SiteProfile& profile, SearchHost& host, const CodePage& codePage,
                                 const Collation& collation)
    : profile_(profile), host_(host), collation_(collation) {
    seenUrls_.ExpectKeys(tLastRunSets.Urls);
    seenPhones_.ExpectKeys(tLastRunSets.Phones);
    if (profile.Options.FreeTitle)
        freeTitle_ = std::make_unique<FreeTitle>(codePage);
    // Each list is read up to its first rule that cannot work: every block stops there.
    const std::string ruleFormat = codePage.FromUtf16(profile.RuleFormat);
    if (profile.ColumnRules) {
        // Group 1: block line index; group 2: output template; group 3: line pattern.
        pattern::Matcher format;
        format.SetExpression(ruleFormat);
        const RuleList& rules = *profile.ColumnRules;
        for (long long i = 0; i < rules.Count(); ++i) {
            ColumnRule& rule = columnRules_.emplace_back();
            rule.Rule = RuleName("columsrules", i);
            rule.ErrorBeforeIndex = true;
            if (!SplitRule(format, rules.At(i), rule.Error)) {
                rule.Rule = "[columsrules] ruleformat";
                break;
            }
            const std::string_view index = format.Match(1);
            if (profile.Options.AnyLine && index == "*") {
                rule.AnyLine = true;
            } else if (const auto line = TryStrToInt(index)) {
                rule.Line = *line;
            } else {
                rule.Error = ConversionMessage(index);
                break;
            }
            rule.ErrorBeforeIndex = false;
            rule.Template = RuleTemplate(format.Match(2));
            if (const std::string_view linePattern = format.Match(3); !linePattern.empty()) {
                rule.Pattern = CompiledMatcher(linePattern, rule.Error);
                if (!rule.Error.empty())
                    break;
                rule.ErrorFreeBelow = rule.Pattern->ErrorFreeBelow();
            }
            // A rule without a line pattern gives its template's literal text, as a line pattern
            // that found nothing would.
        }
    }
    columns_.resize(columnRules_.size());
    pending_.resize(columnRules_.size());
    if (profile.ValueReplaceRules) {
        // Group 1: column index; group 2: pattern; group 3: replacement template.
        pattern::Matcher format;
        format.SetExpression(ruleFormat);
        const RuleList& rules = *profile.ValueReplaceRules;
        for (long long i = 0; i < rules.Count(); ++i) {
            ReplaceRule& rule = replaceRules_.emplace_back();
            rule.Rule = RuleName("colsvaluereplace", i);
            rule.ErrorBeforeIndex = true;
            if (!SplitRule(format, rules.At(i), rule.Error)) {
                rule.Rule = "[columsrules] ruleformat";
                break;
            }
            const auto column = TryStrToInt(format.Match(1));
            if (!column) {
                rule.Error = ConversionMessage(format.Match(1));
                break;
            }
            rule.ErrorBeforeIndex = false;
            rule.Column = *column;
            rule.Replacement = format.Match(3);
            rule.Pattern = CompiledMatcher(format.Match(2), rule.Error); // an empty pattern fails too
            if (!rule.Error.empty())
                break;
            rule.ErrorFreeBelow = rule.Pattern->ErrorFreeBelow();
        }
    }
    if (profile.ExcludeRules) {
        // Group 1: column index; group 2: plain text to look for.
        pattern::Matcher format;
        format.SetExpression(codePage.FromUtf16(profile.ExcludeRuleFormat));
        const RuleList& rules = *profile.ExcludeRules;
        for (long long i = 0; i < rules.Count(); ++i) {
            ExcludeRule& rule = excludeRules_.emplace_back();
            rule.Rule = RuleName("dataexclude", i);
            // An empty rule (a profile without [dataexclude] has one) names no column, whatever
            // the rule format.
            if (rules.At(i).empty()) {
                rule.Error = ConversionMessage("");
                break;
            }
            if (!SplitRule(format, rules.At(i), rule.Error)) {
                rule.Rule = "[dataexclude] ruleformat";
                break;
            }
            const auto column = TryStrToInt(format.Match(1));
            if (!column) {
                rule.Error = ConversionMessage(format.Match(1));
                break;
            }
            rule.Column = *column;
            rule.Text = format.Match(2);
        }
    }
}

RecordEvaluator::~RecordEvaluator() {
    tLastRunSets = {seenUrls_.Size(), seenPhones_.Size()};
}

// ---- the evaluation --------------------------------------------------------------------------------

bool RecordEvaluator::EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates) {
    return Evaluate(block, destinations, dates, nullptr);
}

bool RecordEvaluator::EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates,
                                    EvaluationTrace& trace) {
    return Evaluate(block, destinations, dates, &trace);
}

StringList RecordEvaluator::BuildColumns(const StringList& block) {
    FillColumns(block, false);
    return StringList(columns_.begin(), columns_.begin() + static_cast<std::ptrdiff_t>(columnCount_));
}

void RecordEvaluator::FillColumns(const StringList& block, bool putOff) {
    block_ = &block;
    columnCount_ = 0;
    pendingReplaces_.clear();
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
        std::string& column = columns_[columnCount_];
        column.clear();
        // The title is judged first, so its column is never put off.
        pending_[columnCount_] = putOff && line && rule.Pattern &&
                                 static_cast<long long>(columnCount_) != profile_.TitleColumn &&
                                 line->size() < rule.ErrorFreeBelow;
        if (pending_[columnCount_]) {
            // CompleteColumn runs the search when the column is read.
        } else if (!rule.Pattern) {
            rule.Template.AppendLiteralTo(column);
        } else if (rule.AnyLine) {
            // No line matching leaves the groups empty: the template's literal text.
            for (const std::string& candidate : block) {
                if (rule.Pattern->Exec(candidate))
                    break;
            }
            rule.Template.AppendTo(column, *rule.Pattern);
        } else {
            rule.FillFrom(*line, column);
        }
        ++columnCount_;
    }
    for (std::size_t r = 0; r < replaceRules_.size(); ++r) {
        ReplaceRule& rule = replaceRules_[r];
        if (rule.ErrorBeforeIndex)
            throw RuleError(rule.Error, rule.Rule, false);
        if (rule.Column < 0 || static_cast<std::size_t>(rule.Column) >= columnCount_)
            throw RuleError(ListIndexMessage(rule.Column), rule.Rule, false);
        if (!rule.Error.empty())
            throw RuleError(rule.Error, rule.Rule, false);
        const auto c = static_cast<std::size_t>(rule.Column);
        if (pending_[c]) {
            // The column is at most its template filled with whole lines, unless a rule put off
            // before this one replaces in it: a replacement can grow it past any bound.
            const ColumnRule& columnRule = columnRules_[c];
            const std::size_t most =
                columnRule.Template.MostBytes(block[static_cast<std::size_t>(columnRule.Line)].size());
            const bool mayHaveGrown = std::any_of(pendingReplaces_.begin(), pendingReplaces_.end(), [&](std::size_t p) {
                return replaceRules_[p].Column == rule.Column;
            });
            if (!mayHaveGrown && most < rule.ErrorFreeBelow) {
                pendingReplaces_.push_back(r);
                continue;
            }
            CompleteColumn(c);
        }
        rule.ApplyTo(columns_[c]);
    }
}

void RecordEvaluator::CompleteColumn(std::size_t index) {
    if (!pending_[index])
        return;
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

void RecordEvaluator::CompleteColumns() {
    for (std::size_t c = 0; c < columnCount_; ++c)
        CompleteColumn(c);
}

const std::string& RecordEvaluator::Column(long long index, const char* key) {
    if (index < 0 || static_cast<unsigned long long>(index) >= columnCount_)
        throw RuleError(ListIndexMessage(index), std::string("[datevalidcol] ") + key, false);
    CompleteColumn(static_cast<std::size_t>(index));
    return columns_[static_cast<std::size_t>(index)];
}

void RecordEvaluator::PrepareTitles(std::string_view departure, const StringList& destinations,
                                    const StringList& dates) {
    if (titlesReady_ && departure == titleDeparture_ && destinations == titleDestinations_ && dates == titleDates_)
        return;
    titleDeparture_ = departure;
    titleDestinations_ = destinations;
    titleDates_ = dates;
    titles_.clear();
    titleLiterals_.clear();
    titleJourneyStart_ = titleDeparture_ + "-";
    // Bytes with a meaning in the pattern dialect; without them a text stands for itself.
    const auto isPlain = [](std::string_view text) { return text.find_first_of("\\^$.|?*+()[]{}") == npos; };
    for (const auto& destination : destinations) {
        const std::string journey = titleDeparture_ + "-" + destination;
        std::size_t literal = TitlePattern::kNoLiteral;
        for (const auto& date : dates) {
            // Nothing is escaped: the texts keep their meaning in the pattern dialect.
            TitlePattern& title = titles_.emplace_back();
            const std::string text = journey + ".*" + date;
            title.Rule = "the title pattern " + text;
            title.Pattern = CompiledMatcher(text, title.Error);
            if (isPlain(journey) && text.find('\\') == npos) {
                if (literal == TitlePattern::kNoLiteral) {
                    literal = titleLiterals_.size();
                    titleLiterals_.push_back(destination);
                }
                title.Literal = literal;
            }
        }
    }
    titleErrorsEnd_ = 0;
    for (std::size_t t = 0; t < titles_.size(); ++t) {
        if (!titles_[t].Error.empty())
            titleErrorsEnd_ = t + 1;
    }
    titlesReady_ = true;
}

RecordEvaluator::TitleVerdict RecordEvaluator::JudgeTitle(const StringList& destinations, const StringList& dates) {
    if (freeTitle_)
        return JudgeFreeTitle(destinations, dates);
    // The departure box is read once for the block: nothing can change it during an evaluation.
    const std::string departure = host_.DepartureText();
    PrepareTitles(TrimView(departure), destinations, dates);
    bool titleMatched = false;
    bool keywordFound = false; // looked for at the first title that matches; the answer does not depend on the pair
    std::size_t literalTried = TitlePattern::kNoLiteral;
    bool literalFound = false;
    bool journeyStartsFound = false; // journeyStarts_ holds the title's places of titleJourneyStart_
    if (titles_.empty())
        return TitleVerdict::NoJourney;
    // (Read before the first pattern's own error, as the column of every pattern would be.)
    const std::string& titleText = Column(profile_.TitleColumn, "validtitlecol");
    for (std::size_t t = 0; t < titles_.size(); ++t) {
        TitlePattern& title = titles_[t];
        if (!title.Error.empty())
            throw RuleError(title.Error, title.Rule, false);
        // After the first match the verdict is known; the other patterns are only checked for errors.
        if (titleMatched) {
            if (t >= titleErrorsEnd_)
                break; // none is left
            continue;
        }
        if (title.Literal != TitlePattern::kNoLiteral) {
            if (title.Literal != literalTried) {
                literalTried = title.Literal;
                // One search for the departure's part serves every destination.
                if (!journeyStartsFound) {
                    journeyStartsFound = true;
                    journeyStarts_.clear();
                    for (std::size_t at = titleText.find(titleJourneyStart_); at != npos;
                         at = titleText.find(titleJourneyStart_, at + 1))
                        journeyStarts_.push_back(at + titleJourneyStart_.size());
                }
                const std::string& destination = titleLiterals_[title.Literal];
                literalFound = std::any_of(journeyStarts_.begin(), journeyStarts_.end(), [&](std::size_t at) {
                    return titleText.compare(at, destination.size(), destination) == 0;
                });
            }
            if (!literalFound)
                continue;
        }
        if (!title.Pattern->Exec(titleText))
            continue;
        titleMatched = true;
        PrepareRepeatKeys();
        keywordFound = KeywordInAddressOrPhone();
    }
    return !titleMatched ? TitleVerdict::NoJourney : keywordFound ? TitleVerdict::Keyword : TitleVerdict::Accepted;
}

bool RecordEvaluator::KeywordInAddressOrPhone() {
    // Plain byte searches in the web address and the telephone. The columns are read as a search
    // keyword by keyword would read them: the address for the first non-blank keyword, the
    // telephone only when that keyword is not in the address.
    const KeywordIndex& keywords = Keywords();
    if (keywords.First.empty())
        return false;
    const std::string& url = Column(profile_.UrlColumn, "excludeurlcol");
    return url.find(keywords.First) != npos || keywords.In(Column(profile_.PhoneColumn, "excludetelephonecol")) ||
           keywords.In(url);
}

RecordEvaluator::TitleVerdict RecordEvaluator::JudgeFreeTitle(const StringList& destinations, const StringList& dates) {
    const std::string departure = host_.DepartureText();
    freeTitle_->Prepare(TrimView(departure), destinations, dates);
    if (!freeTitle_->Matches(Column(profile_.TitleColumn, "validtitlecol")))
        return TitleVerdict::NoJourney;
    PrepareRepeatKeys();
    return KeywordInAddressOrPhone() ? TitleVerdict::Keyword : TitleVerdict::Accepted;
}

const RecordEvaluator::KeywordIndex& RecordEvaluator::Keywords() {
    if (!keywordIndex_)
        keywordIndex_ = std::make_unique<KeywordIndex>();
    KeywordIndex& index = *keywordIndex_;
    // The lines are read again only when the host says they may have changed (or cannot say).
    const std::uint64_t revision = host_.KeywordRevision();
    if (revision != 0 && revision == index.Revision)
        return index;
    host_.ReadKeywordLines(keywords_);
    if (keywords_ != index.Lines)
        index.Build(keywords_);
    index.Revision = revision;
    return index;
}

void RecordEvaluator::MakeRepeatKeys(const std::string& url, const std::string& phone) {
    collation_.SortKey(url, urlKey_);
    collation_.SortKey(phone, phoneKey_);
    urlHash_ = KeySet::Hash(urlKey_);
    phoneHash_ = KeySet::Hash(phoneKey_);
    seenUrls_.Prefetch(urlHash_);
    seenPhones_.Prefetch(phoneHash_);
    repeatKeysReady_ = true;
}

void RecordEvaluator::PrepareRepeatKeys() {
    const auto exists = [&](long long column) {
        return column >= 0 && static_cast<unsigned long long>(column) < columnCount_;
    };
    if (!exists(profile_.UrlColumn) || !exists(profile_.PhoneColumn))
        return;
    try {
        MakeRepeatKeys(Column(profile_.UrlColumn, "excludeurlcol"),
                       Column(profile_.PhoneColumn, "excludetelephonecol"));
    } catch (const Error&) {
        repeatKeysReady_ = false; // raised again where the keys are needed
    }
}

bool RecordEvaluator::IsExcluded() {
    for (const ExcludeRule& rule : excludeRules_) {
        if (!rule.Error.empty())
            throw RuleError(rule.Error, rule.Rule, false);
        if (rule.Column < 0 || static_cast<std::size_t>(rule.Column) >= columnCount_)
            throw RuleError(ListIndexMessage(rule.Column), rule.Rule, false);
        if (Contains(columns_[static_cast<std::size_t>(rule.Column)], rule.Text))
            return true;
    }
    return false;
}

bool RecordEvaluator::Evaluate(const StringList& block, const StringList& destinations, const StringList& dates,
                               EvaluationTrace* trace) {
    auto traceColumns = [&] {
        if (trace)
            trace->Columns.assign(columns_.begin(), columns_.begin() + static_cast<std::ptrdiff_t>(columnCount_));
    };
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
        return false;
    }
}

bool RecordEvaluator::Judge(const StringList& block, const StringList& destinations, const StringList& dates,
                            EvaluationTrace* trace) {
    auto reject = [&](const char* why) {
        if (trace)
            trace->Verdict = why;
        return false;
    };
    repeatKeysReady_ = false;
    FillColumns(block, trace == nullptr); // a trace shows every column

    switch (JudgeTitle(destinations, dates)) {
    case TitleVerdict::NoJourney:
        return reject("rejected: the title names no wanted journey and date");
    case TitleVerdict::Keyword:
        return reject("rejected: a keyword occurs in the web address or telephone");
    case TitleVerdict::Accepted:
        break;
    }
    CompleteColumns();

    // What the repeat tests record stays recorded when a later stage rejects the block. Both keys
    // are made first, so that both sets' slots are on their way from memory together.
    const std::string& url = Column(profile_.UrlColumn, "excludeurlcol");
    const std::string& phone = Column(profile_.PhoneColumn, "excludetelephonecol");
    if (!repeatKeysReady_)
        MakeRepeatKeys(url, phone);
    // The hit's text is made while both slots are on their way: it cannot fail, and most blocks
    // that come this far are hits.
    JoinLines(columns_, entry_); // in storage kept from hit to hit
    if (!seenUrls_.Insert(urlKey_, urlHash_))
        return reject("rejected: web address already seen in this search");
    if (TrimView(phone).empty())
        return reject("rejected: no telephone number");
    if (!seenPhones_.Insert(phoneKey_, phoneHash_))
        return reject("rejected: telephone number already seen in this search");
    if (IsExcluded())
        return reject("rejected: data-exclude rule");

    host_.AppendHit(TrimView(entry_), Column(profile_.UrlColumn, "excludeurlcol"), phone);
    host_.AppendResult(kSeparatorLine);
    if (trace)
        trace->Verdict = "hit";
    return true;
}

int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              const CodePage& codePage, const Collation& collation) {
    RecordEvaluator evaluator(profile, host, codePage, collation);
    return RunSearch(profile, inputs, host, fetcher, evaluator, codePage);
}

} // namespace tw
