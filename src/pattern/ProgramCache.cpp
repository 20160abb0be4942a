// Compiled programs by pattern text, so that a rule format used for every block is compiled once.
#include "pattern/Program.hpp"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace tw::pattern {

struct ProgramCache::Impl {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const Program>> map;
    std::deque<std::string> order; // oldest first
};

ProgramCache::ProgramCache() : impl_(std::make_unique<Impl>()) {}
ProgramCache::~ProgramCache() = default;

std::shared_ptr<const Program> ProgramCache::Get(std::string_view pattern) {
    std::string key(pattern);
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->map.find(key);
        if (it != impl_->map.end())
            return it->second;
    }
    auto program = Compile(pattern); // throws; failures are not cached
    std::lock_guard lock(impl_->mutex);
    auto [it, inserted] = impl_->map.emplace(key, program);
    if (inserted) {
        impl_->order.push_back(key);
        while (impl_->order.size() > kMaxEntries) {
            impl_->map.erase(impl_->order.front());
            impl_->order.pop_front();
        }
    }
    return it->second;
}

} // namespace tw::pattern
