#pragma once
// The "--name VALUE" options of the blocks, search and watch commands, read by one parser.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::cli {

struct OptionSpec {
    std::string_view Name; // "--profile"
    bool Repeated = false; // may be given more than once (--page)
};

struct ParsedOptions {
    bool Help = false;   // --help or -h: nothing else is looked at
    std::string Problem; // a usage error ("unexpected argument '--x'"); empty when none
    std::map<std::string, std::vector<std::string>, std::less<>> Values;

    // The value of a single option, if given (the last one given).
    std::optional<std::string> Get(std::string_view name) const;
    // Every value of a repeated option, in order.
    std::vector<std::string> All(std::string_view name) const;
};

// Reads 'args' against 'specs': each option is followed by its value. An option not in 'specs', or
// one without a value, is a usage error.
ParsedOptions ParseOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

} // namespace tw::cli
