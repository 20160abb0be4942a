#include "net/StatusError.hpp"

namespace tw::net {

StatusError::StatusError(const ResponseHead& head, std::string_view words)
    : Error(words.empty() ? head.StatusLine : head.StatusLine + "\r\n" + std::string(words)), status_(head.Status) {}

} // namespace tw::net
