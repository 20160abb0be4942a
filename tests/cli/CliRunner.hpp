#pragma once
// Runs ticketwatch-cli as a child process and collects its output and exit status.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "TestPlatform.hpp"

namespace tw::testing {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// 'args' are quoted one by one; 'input' goes to standard input. Runs under a UTF-8 locale, after
// the shell commands 'setup' (such as "ulimit -v 500000;") when given.
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                        const std::string& setup = "") {
    const TempDir dir("tw-cli-");
    const std::string base = (dir / "run").string();
    std::ofstream(base + ".in", std::ios::binary) << input;
    std::string command = setup + "LC_ALL=C.UTF-8 " + ShellQuote(TW_CLI_PATH);
    for (const auto& a : args)
        command += " " + ShellQuote(a);
    command += " <" + ShellQuote(base + ".in") + " >" + ShellQuote(base + ".out") + " 2>" + ShellQuote(base + ".err");
    CliResult r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(base + ".out");
    r.err = ReadAll(base + ".err");
    return r;
}

} // namespace tw::testing
