#include "cli/Commands.hpp"
#include "ini/IniFile.hpp"
#include "search/SearchRun.hpp"
#include "search/profile/ProfileLocation.hpp"
#include "text/Error.hpp"
#include "text/FilePath.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace tw::cli {

std::string DefaultProfilePath() {
    // The program file's own folder, not the working folder; unknown where the system does not say.
    return PathToText(ProfileDirectory(ProgramFolder(), ProcessEnvironment()) / kSiteProfileFileName);
}

SiteProfile LoadProfileFile(const std::string& path, const CodePage& codePage) {
    return ReadSiteProfile(ReadFileBytes(PathFromText(path), IniFile::kMaxFileBytes), codePage);
}

StringList ReadKeywordFile(const std::string& path, const CodePage& codePage) {
    return TextToLines(DecodeLocalText(ReadFileBytes(PathFromText(path)), codePage));
}

StdinBytes ReadStdinBytes() {
    // Read straight into one buffer, uncleared: the size of a file on standard input, or growing
    // steps for a pipe.
    StdinBytes in;
    struct stat st;
    std::size_t cap = 65536;
    // The extra byte leaves room for the read that reports the end: a file of 1000 bytes gets 1001
    // and needs no growth.
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        cap = static_cast<std::size_t>(st.st_size) + 1;
    in.data.reset(static_cast<char*>(std::malloc(cap)));
    for (;;) {
        if (!in.data)
            throw std::bad_alloc();
        if (in.size == cap) {
            cap *= 2;
            char* grown = static_cast<char*>(std::realloc(in.data.get(), cap));
            // After a failed realloc the old block is still valid and owned by in.data, which
            // frees it.
            if (!grown)
                throw std::bad_alloc();
            // realloc has already disposed of the old block, so ownership is given up first; reset
            // alone would free it twice.
            in.data.release();
            in.data.reset(grown);
        }
        const ssize_t got = read(STDIN_FILENO, in.data.get() + in.size, cap - in.size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        in.size += static_cast<std::size_t>(got);
    }
    return in;
}

} // namespace tw::cli
