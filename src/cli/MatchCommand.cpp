#include "cli/Commands.hpp"

#include <iostream>

namespace tw::cli {

int MatchCommand(const Args&) {
    std::cerr << "ticketwatch-cli match: not built yet\n";
    return 2;
}

} // namespace tw::cli
