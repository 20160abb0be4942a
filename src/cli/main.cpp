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
    "  match    try a pattern of the site profile's dialect on text from standard input\n"
    "  search   run one search and print the result list\n"
    "\n"
    "Run 'ticketwatch-cli COMMAND --help' for the options of a command.\n";

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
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
    if (command == "blocks")
        return tw::cli::BlocksCommand(args);
    if (command == "match")
        return tw::cli::MatchCommand(args);
    if (command == "search")
        return tw::cli::SearchCommand(args);
    std::cerr << "ticketwatch-cli: unknown command '" << command << "'\n\n" << kUsage;
    return 2;
}
