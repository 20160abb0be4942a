// ticketwatch-cli: the engine without a window, for scheduled searches and for profile authors.
#include "cli/Commands.hpp"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

constexpr const char* kUsage =
    "Usage: ticketwatch-cli COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  blocks   show how a listing page is cut into blocks and how each block is read and judged\n"
    "  browser  open the browser profile of [options] browser=1 at the site, to log in once\n"
    "  check    report the rules of a site profile that cannot work, without any page\n"
    "  match    try a pattern of the site profile's dialect on text from standard input\n"
    "  search   run one search and print the result list\n"
    "  watch    repeat the search on a timer and announce new hits, with the profile's push\n"
    "\n"
    "Run 'ticketwatch-cli COMMAND --help' for the options of a command.\n";

} // namespace

int main(int argc, char** argv) {
    tw::cli::PrepareStandardStreams();
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    tw::cli::Args args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    // The user's locale (its code page and collation) only for the commands that read a site profile
    // and compare titles; "match" works on bytes and starts without loading it.
    try {
        if (command == "blocks") {
            std::setlocale(LC_ALL, "");
            return tw::cli::BlocksCommand(args);
        }
        if (command == "browser") {
            std::setlocale(LC_ALL, "");
            return tw::cli::BrowserCommand(args);
        }
        if (command == "check") {
            std::setlocale(LC_ALL, "");
            return tw::cli::CheckCommand(args);
        }
        if (command == "match")
            return tw::cli::MatchCommand(args);
        if (command == "search") {
            std::setlocale(LC_ALL, "");
            return tw::cli::SearchCommand(args);
        }
        if (command == "watch") {
            std::setlocale(LC_ALL, "");
            return tw::cli::WatchCommand(args);
        }
    } catch (...) {
        // Failures outside a command's own handlers (reading the arguments, memory running out
        // while printing) are reported as any other failure, never as an abort.
        std::cerr << tw::CurrentErrorMessage() << "\n";
        return 1;
    }
    std::cerr << "ticketwatch-cli: unknown command '" << command << "'\n\n" << kUsage;
    return 2;
}
