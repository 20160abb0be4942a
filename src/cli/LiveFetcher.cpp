#include "cli/Commands.hpp"
#include "search/SearchHost.hpp"
#include "text/Error.hpp"

#include <memory>

namespace tw::cli {

namespace {
class NoFetcher : public PageFetcher {
public:
    std::string Fetch(const std::string&) override { throw Error("Live fetching is not built yet; give --page"); }
};
} // namespace

std::unique_ptr<PageFetcher> MakeLiveFetcher(SearchHost&) { return std::make_unique<NoFetcher>(); }

} // namespace tw::cli
