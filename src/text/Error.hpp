#pragma once
// The one exception type of the program: every error the user sees is an Error whose message is
// the exact text shown in the error report.
#include <stdexcept>
#include <string>

namespace tw {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tw
