#include "cli/Commands.hpp"

#include <iostream>

namespace tw::cli {

int SearchCommand(const Args&) {
    std::cerr << "ticketwatch-cli search: not built yet\n";
    return 2;
}

} // namespace tw::cli
