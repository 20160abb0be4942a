#pragma once
// The pattern facility: regular expressions in the dialect that site profiles, title patterns and
// link patterns are written in. Byte-oriented (a double-byte character is two characters),
// backtracking, leftmost first. Errors are tw::Error with the facility's exact messages:
//   "TRegExpr(comp): <reason> (pos <offset>)"          a pattern that does not compile
//   "TRegExpr(exec): Not Assigned Expression Property"  a search with an empty pattern
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tw::pattern {

constexpr int kMaxGroups = 14; // capturing groups 1 to 14; group 0 is the whole match

// A compiled pattern. Immutable: one Program may serve any number of matchers.
class Program;
// A substitution template, parsed once (Template.hpp).
class Template;

// Compiles 'pattern'. Throws the compile error; an empty pattern throws the exec error.
std::shared_ptr<const Program> Compile(std::string_view pattern);
// Number of capturing groups the pattern has (0 to 14).
int GroupCount(const Program& program);

// Compiled programs by pattern text, so that a rule format used for every block is compiled once.
// Holds at most kMaxEntries programs; beyond that the oldest entries are dropped.
class ProgramCache {
public:
    static constexpr std::size_t kMaxEntries = 256;
    ProgramCache();
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;
    // Throws as Compile does; failures are not cached.
    std::shared_ptr<const Program> Get(std::string_view pattern);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// An expression and the groups of its last search, as the facility offers them.
// Group texts are views into the last subject searched: that subject must outlive every read of
// Match() and every Substitute() call that follows the search.
class Matcher {
public:
    // 'cache', when given, must outlive the matcher.
    explicit Matcher(ProgramCache* cache = nullptr);
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // Sets the expression; it is compiled at the next search. The groups of the last search stay.
    void SetExpression(std::string_view pattern);
    const std::string& Expression() const;

    // First match in 'subject'; true when found. Clears the groups first. Throws the exec error
    // for an empty expression and the compile error for one that does not compile.
    bool Exec(std::string_view subject);

    // Group n of the last search: its text, its 0-based byte position (-1 when the group did not
    // take part, or after a search that found nothing) and its length. Groups 15 and above, and
    // groups of a failed search, are empty.
    std::string_view Match(int n) const;
    std::ptrdiff_t MatchPos(int n) const;
    std::ptrdiff_t MatchLen(int n) const;
    // Number of capturing groups of the current expression (compiles it; throws as Exec).
    int SubExprCount();
    // A search in a text shorter than this many bytes certainly raises no error, so a caller may
    // put it off or leave it out without changing which error comes first; 0 when any search may
    // fail (back-references, and counted repeats the memo cannot number, have a step budget).
    // Compiles the expression; throws as Exec.
    std::size_t ErrorFreeBelow();

    // Fills a template (Template.hpp) from the groups of the last search: "$n" (digits read as
    // far as they go), "${n}", "$&" and "${&}"; a backslash before any character gives that character.
    std::string Substitute(std::string_view tmpl) const;

    // Replaces every match, left to right without overlap; with 'useSubstitution' the replacement
    // is filled as a template from each match's groups, otherwise inserted literally. After an
    // empty match the next search starts one byte further on. Leaves the groups of the last
    // match found.
    std::string Replace(std::string_view subject, std::string_view replacement, bool useSubstitution);
    // As Replace with 'useSubstitution', the replacement parsed already.
    std::string Replace(std::string_view subject, const Template& replacement);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Does 'pattern' match anywhere in 'subject'? Throws as Matcher::Exec.
bool Test(std::string_view pattern, std::string_view subject, ProgramCache* cache = nullptr);
// Matcher::Replace with a fresh matcher.
std::string ReplaceAll(std::string_view pattern, std::string_view subject, std::string_view replacement,
                       bool useSubstitution, ProgramCache* cache = nullptr);

} // namespace tw::pattern
