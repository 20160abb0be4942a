#include "cli/Commands.hpp"
#include "ini/IniFile.hpp"
#include "search/SearchRun.hpp"
#include "text/Error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>

namespace tw::cli {

SiteProfile LoadProfileFile(const std::string& path, const CodePage& codePage) {
    return ReadSiteProfile(ReadFileBytes(path, IniFile::kMaxFileBytes), codePage);
}

StringList ReadKeywordFile(const std::string& path, const CodePage& codePage) {
    return TextToLines(DecodeLocalText(ReadFileBytes(path), codePage));
}

std::string CurrentErrorMessage() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "Out of memory.";
    } catch (const std::exception& e) {
        return e.what();
    } catch (const RunStopped& stop) {
        return stop.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string ReadStdinBytes() {
    std::string data;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        data.append(chunk, n);
    return data;
}

} // namespace tw::cli
