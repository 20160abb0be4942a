/*
 * Sorts a flat list of words into option names and their values, which a command then looks up by
 * name. Parsing ends at the first problem or help request, so Help and Problem have to be looked
 * at before the values.
 */
#include "cli/Options.hpp"

namespace tw::cli {

std::optional<std::string> ParsedOptions::Get(std::string_view name) const {
    const auto it = Values.find(name);
    if (it == Values.end() || it->second.empty())
        return std::nullopt;
    return it->second.back();
}

std::vector<std::string> ParsedOptions::All(std::string_view name) const {
    const auto it = Values.find(name);
    return it == Values.end() ? std::vector<std::string>{} : it->second;
}

ParsedOptions ParseOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
    ParsedOptions parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            parsed.Help = true;
            return parsed;
        }
        const OptionSpec* spec = nullptr;
        for (const auto& s : specs)
            if (s.Name == a)
                spec = &s;
        // A known name as the last word lands here too, and is reported with the same words as an
        // unknown one.
        if (!spec || i + 1 >= args.size()) {
            parsed.Problem = "unexpected argument '" + a + "'";
            return parsed;
        }
        auto& values = parsed.Values[a];
        if (!spec->Repeated)
            values.clear();
        // Takes the next word unseen: "--from --help" stores "--help" as the departure.
        values.push_back(args[++i]);
    }
    return parsed;
}

} // namespace tw::cli
