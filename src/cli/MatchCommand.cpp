// ticketwatch-cli match: tries a pattern of the site profile's dialect on the bytes of standard input.
#include "cli/Commands.hpp"
#include "pattern/Pattern.hpp"
#include "text/Error.hpp"

#include <cstdio>
#include <iostream>
#include <string>

namespace tw::cli {

namespace {

// The exit statuses promised at the end of this text are the values MatchCommand returns, so the
// two have to change together.
constexpr const char* kMatchUsage =
    "Usage: ticketwatch-cli match [--subst TEMPLATE | --replace-all REPLACEMENT [--template]] [--] PATTERN\n"
    "\n"
    "Reads the subject text whole from standard input, as bytes, and applies PATTERN to it in the\n"
    "dialect of the site profile (default modifiers: i off, s on, g on, m off, x off, r on).\n"
    "\n"
    "  (no option)                 on a match, prints one line per group from 0 to the pattern's\n"
    "                              number of groups: the group number, its 0-based byte position and\n"
    "                              its length (-1 and 0 for a group that did not take part)\n"
    "  --subst TEMPLATE            prints TEMPLATE filled from the groups of the first match\n"
    "                              ($n, ${n}, $&, ${&}; \\c gives c); groups are empty without a match\n"
    "  --replace-all REPLACEMENT   prints the text with every match replaced by REPLACEMENT,\n"
    "                              inserted literally\n"
    "  --template                  with --replace-all: fill REPLACEMENT as a template per match\n"
    "  --                          ends the options (for a PATTERN that begins with \"-\")\n"
    "\n"
    "Nothing is added after the printed text.\n"
    "Exit status: 0 a match was found, 1 none was, 2 a usage error or a pattern that does not\n"
    "compile (the engine's message goes to standard error).\n";

// Writes by length and not up to a terminator, so a NUL byte taken over from the subject goes out
// like any other byte.
void Write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

// Checks the whole command line before it reads standard input, so a usage error is reported
// without waiting for the subject. Arguments are judged from left to right: --help wins only over
// what comes after it.
int MatchCommand(const Args& args) {
    enum class Mode { Groups, Subst, ReplaceAll } mode = Mode::Groups;
    std::string text; // template or replacement
    bool useTemplate = false;
    std::string pattern;
    // Kept apart from the pattern text because an empty PATTERN is a legal argument and must not
    // be reported as missing.
    bool havePattern = false;
    bool optionsDone = false;
    auto usageError = [](const std::string& why) {
        std::cerr << "ticketwatch-cli match: " << why << "\n\n" << kMatchUsage;
        return 2;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsDone && (a == "--help" || a == "-h")) {
            std::cout << kMatchUsage;
            return 0;
        }
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && (a == "--subst" || a == "--replace-all")) {
            // Groups also stands for "no mode option so far", so a second --subst is refused just
            // like a mix of the two options.
            if (mode != Mode::Groups)
                return usageError("only one of --subst and --replace-all may be given");
            if (i + 1 >= args.size())
                return usageError(a + " needs an argument");
            mode = a == "--subst" ? Mode::Subst : Mode::ReplaceAll;
            // The next word is taken whatever it looks like: in "--subst -- x" the template is
            // "--", and x is the pattern.
            text = args[++i];
        } else if (!optionsDone && a == "--template") {
            useTemplate = true;
        } else if (!optionsDone && a.size() > 1 && a[0] == '-' && a.rfind("--", 0) == 0) {
            // Only words with two dashes are refused. "-" and "-5" fall through to the branch
            // below and are read as PATTERN.
            return usageError("unknown option '" + a + "'");
        } else {
            if (havePattern)
                return usageError("more than one PATTERN given");
            pattern = a;
            havePattern = true;
        }
    }
    if (!havePattern)
        return usageError("PATTERN missing");
    // Tested after the loop, so that --template may stand before --replace-all.
    if (useTemplate && mode != Mode::ReplaceAll)
        return usageError("--template goes with --replace-all");

    const StdinBytes input = ReadStdinBytes();
    // The view owns no bytes, so 'input' has to stay in scope until the last use of the subject.
    const std::string_view subject = input.View();
    try {
        pattern::Matcher matcher;
        matcher.SetExpression(pattern);
        switch (mode) {
        case Mode::Groups: {
            const int groups = matcher.SubExprCount();
            if (!matcher.Exec(subject))
                return 1;
            std::string out;
            // The upper bound is included because group 0 is the whole match. For "(a)(b)" on
            // "xab", groups is 2 and three lines come out: "0 1 2", "1 1 1" and "2 2 1".
            for (int n = 0; n <= groups; ++n)
                out += std::to_string(n) + " " + std::to_string(matcher.MatchPos(n)) + " " +
                       std::to_string(matcher.MatchLen(n)) + "\n";
            Write(out);
            return 0;
        }
        case Mode::Subst: {
            const bool found = matcher.Exec(subject);
            // The template is written with or without a match; the result of Exec decides the exit
            // status alone.
            Write(matcher.Substitute(text));
            return found ? 0 : 1;
        }
        case Mode::ReplaceAll: {
            const std::string out = matcher.Replace(subject, text, useTemplate);
            Write(out);
            // The status comes from the position of group 0 that the matcher holds after Replace.
            // Comparing the two texts would miss a match whose replacement is equal to it.
            return matcher.MatchPos(0) >= 0 ? 0 : 1;
        }
        }
    } catch (...) {
        std::cerr << CurrentErrorMessage() << "\n";
        return 2;
    }
    return 2;
}

} // namespace tw::cli
