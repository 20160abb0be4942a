#include "cli/Commands.hpp"

namespace tw::cli {

void PrepareStandardStreams() {}

} // namespace tw::cli
