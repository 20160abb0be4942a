/*
 * Replaces columns of a block with text read from the listing's own page. ReadingPage sets the
 * name and base address of the page being searched; Fill then raises the rules' errors, resolves
 * the listing's link and looks it up among the addresses already read. A new address is fetched,
 * decoded, cut into lines and run through the detail rules, and the result is kept, failures
 * included, so later listings with the same address cause no second fetch. Skipped tells the host
 * about pages that could not be used.
 */
#include "search/record/DetailPages.hpp"

#include "search/RunErrors.hpp"
#include "search/page/CharacterReferences.hpp"
#include "search/page/TagBreaks.hpp"
#include "search/record/LinkResolve.hpp"
#include "text/Error.hpp"

namespace tw {

namespace {

bool StartsWithAscii(std::string_view text, std::string_view head) {
    if (text.size() < head.size())
        return false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != head[i])
            return false;
    }
    return true;
}

// Only web pages are fetched: an address from a listing page never opens a file or another
// program, whatever fetches the pages.
bool IsWebAddress(std::string_view address) {
    return StartsWithAscii(address, "http://") || StartsWithAscii(address, "https://");
}

} // namespace

DetailPages::DetailPages(const SiteProfile& profile, SearchHost& host, const CodePage& codePage, PageFetcher* fetcher)
    : profile_(profile), host_(host), codePage_(codePage) {
    // Leaving here keeps rules_ empty and decoder_ without a value, so Read, which uses the
    // decoder unchecked, must not run in that state.
    if (!profile.Options.Detail || profile.DetailRules.empty() || !fetcher)
        return;
    fetcher_ = fetcher;
    rules_ = CompileDetailRules(profile, codePage.FromUtf16(profile.RuleFormat));
    decoder_.emplace(profile.Options.PageCharset, codePage);
}

void DetailPages::ReadingPage(std::string_view name, std::string_view base) {
    pageName_.assign(name);
    pageBase_.assign(base);
}

// Checks what can be known without the page, in rule order. A line index past the page's end is no
// error here, since the line count is known only after the fetch; Take handles it.
void DetailPages::RaiseRuleErrors(const BlockColumns& columns) const {
    for (const DetailRule& detail : rules_) {
        const ColumnRule& rule = detail.Rule;
        if (rule.ErrorBeforeIndex)
            throw RuleError(rule.Error, rule.Rule, false);
        if (!rule.AnyLine && rule.Line < 0)
            throw RuleError(ListIndexMessage(rule.Line), rule.Rule, false);
        if (!rule.Error.empty())
            throw RuleError(rule.Error, rule.Rule, false);
        if (!columns.Has(detail.Column))
            throw RuleError(ListIndexMessage(detail.Column), rule.Rule, false);
    }
}

// True only when the columns were replaced; on false they are left as they were.
bool DetailPages::Fill(BlockColumns& columns, const std::string& url, const std::string& phone, DetailTrace* trace) {
    if (!On())
        return false;
    // Comes before every reason to skip the page, so a faulty rule is raised even for a listing
    // that would not be fetched.
    RaiseRuleErrors(columns);
    const auto outcome = [&](std::string_view address, std::string_view text) {
        if (trace) {
            trace->Address.assign(address);
            trace->Outcome.assign(text);
        }
    };
    if (profile_.Alerts.NewOnly && host_.AnnouncedBefore(url, phone)) {
        outcome({}, "not fetched: the listing was announced before");
        return false;
    }
    // The resolved address is the key of read_, so different relative links to one page share one
    // entry.
    const std::string address = ResolveLink(url, pageBase_);
    auto known = read_.find(address);
    if (known == read_.end()) {
        // A refused address never enters read_, so it does not count towards the limit, and each
        // listing that has it comes through here again.
        if (address.empty() || !IsWebAddress(address)) {
            const std::string why = address.empty() ? std::string("the listing has no web address")
                                                    : "'" + address + "' is no http:// or https:// address";
            if (refused_.insert(address).second) // told once: every listing may have the same
                Skipped(address, why);
            outcome(address, why);
            return false;
        }
        // Failed pages count too: with a limit of 3, two pages read and one failed, a fourth
        // address is turned away. Addresses already in read_ are still served after that.
        if (static_cast<long long>(read_.size()) >= profile_.Options.DetailMax) {
            if (!limitTold_) {
                limitTold_ = true;
                // Both texts are empty because no single page is at fault; the report carries the
                // limit itself.
                Skipped({}, {});
            }
            outcome(address, "not fetched: the run's limit of listing pages (detailmax) is reached");
            return false;
        }
        std::string why;
        // Stored even when Read gives nothing: the empty entry is what stops a second attempt at
        // this address.
        known = read_.emplace(address, Read(address, why)).first;
        if (!known->second) {
            Skipped(address, why);
            outcome(address, why);
            return false;
        }
        // Only a page read just now has its lines in lines_; for earlier pages just the column
        // texts were kept.
        if (trace)
            trace->Lines = lines_;
        outcome(address, "read");
    } else if (!known->second) {
        outcome(address, "not read: its page failed before in this run");
        return false;
    } else {
        outcome(address, "read before in this run");
    }
    // RaiseRuleErrors has checked these indexes against this block, also when the page was read
    // for another one. Replace completes a put-off column first, so its own search cannot
    // overwrite the new text later.
    for (const auto& [column, text] : *known->second)
        columns.Replace(static_cast<std::size_t>(column), text);
    return true;
}

// All or nothing: one rule that cannot be filled discards the texts of the rules before it, and
// 'why' gets the reason.
std::optional<DetailPages::Filled> DetailPages::Read(const std::string& address, std::string& why) {
    try {
        fetcher_->FetchInto(address, body_);
        // The content type belongs to the latest fetch, so it has to be asked for before another
        // one.
        decoded_ = decoder_->Decode(std::move(body_), fetcher_->LastContentType());
    } catch (const Error& e) {
        why = e.what();
        return std::nullopt;
    }
    CutLines(decoded_);
    Filled filled;
    for (DetailRule& detail : rules_) {
        std::string text;
        try {
            if (!Take(detail.Rule, text, why))
                return std::nullopt;
        } catch (const Error& e) {
            // A search that fails in a line of this page (one too long for the pattern) fails the page.
            why = detail.Rule.Rule + ": " + e.what();
            return std::nullopt;
        }
        filled.emplace_back(detail.Column, std::move(text));
    }
    return filled;
}

bool DetailPages::Take(ColumnRule& rule, std::string& text, std::string& why) {
    if (rule.AnyLine) {
        // No line matching leaves the groups empty: the template's literal text.
        if (!rule.Pattern) {
            rule.Output.AppendLiteralTo(text);
            return true;
        }
        for (const std::string& line : lines_) {
            if (rule.Pattern->Exec(line))
                break;
        }
        rule.Output.AppendTo(text, *rule.Pattern);
        return true;
    }
    // Negative indexes were already raised by RaiseRuleErrors, so the cast is exact. On a page of
    // 10 lines, index 9 is the last that works.
    if (static_cast<std::size_t>(rule.Line) >= lines_.size()) {
        why = "the page has " + std::to_string(lines_.size()) + " lines, and " + rule.Rule + " reads line " +
              std::to_string(rule.Line);
        return false;
    }
    if (rule.Pattern)
        rule.FillFrom(lines_[static_cast<std::size_t>(rule.Line)], text);
    else
        rule.Output.AppendLiteralTo(text);
    return true;
}

void DetailPages::CutLines(std::string_view text) {
    lines_.clear();
    // Declared outside the lambda because 'line' may point into it until the trimmed text has been
    // added to lines_; its storage also serves the next line.
    std::string reference;
    const auto onLine = [&](std::string_view line) {
        if (profile_.Options.Entities && line.find('&') != std::string_view::npos) {
            reference.clear();
            AppendDecodedReferences(line, codePage_, reference);
            line = reference;
        }
        // Trimming follows decoding, so blanks that were written as references are cut as well.
        if (const std::string_view trimmed = TrimView(line); !trimmed.empty())
            lines_.emplace_back(trimmed);
    };
    // Tags are cut before references are decoded, so a "&lt;br&gt;" in the text does not break a
    // line.
    if (profile_.Options.BreakTags)
        ForEachLine(text, [&](std::string_view line) { ForEachTagLine(line, onLine); });
    else
        ForEachLine(text, onLine);
}

void DetailPages::Skipped(std::string_view address, std::string_view why) {
    DetailReport report;
    report.Page = pageName_;
    report.Address = address;
    report.Failure = why;
    report.Limit = profile_.Options.DetailMax;
    host_.DetailPageSkipped(report);
}

} // namespace tw
