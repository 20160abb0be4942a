#include "search/RunErrors.hpp"

#include <exception>
#include <new>

namespace tw {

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

bool HandlingStop() {
    try {
        throw;
    } catch (const RunStopped&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tw
