/*
 * Each function rethrows the exception its caller is handling and lets the catch clauses sort it
 * by type.
 */
#include "search/RunErrors.hpp"

#include "net/StatusError.hpp"

#include <exception>
#include <new>

namespace tw {

std::string CurrentErrorMessage() {
    try {
        // With no exception being handled, this bare throw calls std::terminate, which the catch
        // clauses cannot intercept.
        throw;
    } catch (const std::bad_alloc&) {
        // Derives from std::exception, so it must be caught first.
        return "Out of memory.";
    } catch (const std::exception& e) {
        return e.what();
    } catch (const RunStopped& stop) {
        return stop.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::optional<net::RetryAfter> CurrentRetryAfter() {
    try {
        throw;
    } catch (const SearchError& e) {
        return e.Wait();
    } catch (const net::StatusError& e) {
        return e.Wait();
    } catch (...) {
        return std::nullopt;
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
