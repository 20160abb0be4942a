#pragma once
// What ends a run: a stop the host asked for, and the errors that carry where they arose.
#include "net/RetryAfter.hpp"
#include "text/Error.hpp"

#include <optional>

#include <string>
#include <utility>

namespace tw {

// Raised out of a run that the host asked to stop (the window is closing). It is no failure the
// user must be told of: it is not an Error nor a std::exception, so no handler of errors reports
// or swallows it by mistake.
class RunStopped final {
public:
    const char* what() const noexcept { return "The search was stopped."; }
};

// An error met while evaluating a block, and the rule or profile key it arose at
// ("[columsrules] rule 4"). The message is the error's own text, as the user sees it.
class RuleError : public Error {
public:
    RuleError(const std::string& message, std::string rule, bool inBlock)
        : Error(message), rule_(std::move(rule)), inBlock_(inBlock) {}
    const std::string& Rule() const { return rule_; }
    // True for an error of this block alone (a line index past the block's lines); false for an
    // error of the profile, which every block would meet.
    bool InBlock() const { return inBlock_; }

private:
    std::string rule_;
    bool inBlock_;
};

// An error that ended a run, with where it arose: "in [columsrules] rule 4, block 2 of the page
// for 上海". The message is the error's own text, unchanged; a page request the site refused
// with a wish to wait (net::StatusError) keeps that wish.
class SearchError : public Error {
public:
    SearchError(const std::string& message, std::string where, std::optional<net::RetryAfter> wait = std::nullopt)
        : Error(message), where_(std::move(where)), wait_(wait) {}
    const std::string& Where() const { return where_; }
    const std::optional<net::RetryAfter>& Wait() const { return wait_; }

private:
    std::string where_;
    std::optional<net::RetryAfter> wait_;
};

// The message of the exception being handled, whatever its type; call it inside a catch. what() of
// an error or of a stop request, "Out of memory." when memory ran out, "Unknown error" for anything
// else. The window and the command-line tool report every failure with it.
std::string CurrentErrorMessage();

// The site's wish to wait carried by the exception being handled (a refused page request), or none;
// call it inside a catch.
std::optional<net::RetryAfter> CurrentRetryAfter();

// True inside a catch whose exception is a stop request (RunStopped).
bool HandlingStop();

} // namespace tw
