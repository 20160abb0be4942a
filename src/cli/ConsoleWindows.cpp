#include "cli/Commands.hpp"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace tw::cli {

// Standard input and output carry bytes as they are, as on Linux: no CR added before LF, no CR LF
// turned into LF, and no end of input at a Ctrl-Z byte in a page.
void PrepareStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

} // namespace tw::cli
