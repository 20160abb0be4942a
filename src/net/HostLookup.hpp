#pragma once
// A host name's lookup on a helper thread, for the socket connectors of every platform.
// getaddrinfo() cannot be interrupted, so the fetch waits for its helper in slices of the wait
// hook's interval and abandons it at the time limit or a stop request; an abandoned lookup
// finishes on its own and its result is dropped. Tested through SocketStreamTest.cpp.
#include "net/SocketError.hpp"
#include "net/Stream.hpp"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tw::net {

// What one lookup gave: the system's result code (0: found), errno where the system sets it, and
// the addresses found.
template <typename Address> struct HostLookupResult {
    int Result = 0;
    int SystemError = 0;
    std::vector<Address> Addresses;
};

// The addresses of a getaddrinfo() list, as 'Address' values (a sockaddr_storage Storage and its
// Length); entries too long for the storage are left out.
template <typename Address, typename AddressInfo> std::vector<Address> AddressesOf(const AddressInfo* list) {
    std::vector<Address> addresses;
    for (const AddressInfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_addrlen > sizeof(Address::Storage))
            continue;
        Address a;
        std::memcpy(&a.Storage, ai->ai_addr, ai->ai_addrlen);
        a.Length = static_cast<decltype(a.Length)>(ai->ai_addrlen);
        addresses.push_back(a);
    }
    return addresses;
}

// Runs 'lookup' (which returns a HostLookupResult<Address> and owns copies of everything it uses)
// on a helper thread and waits for it until 'deadline': then throws TimedOutError. A stop request
// passes as FetchStopped.
template <typename Address, typename Lookup>
HostLookupResult<Address> LookUpOnHelperThread(Lookup lookup, NetWait::Clock::time_point deadline, NetWait& wait) {
    // Shared between the waiting fetch and the helper, so that an abandoned lookup ends safely.
    struct Shared {
        std::mutex Mutex;
        std::condition_variable Done;
        bool Finished = false;
        HostLookupResult<Address> Result;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, lookup = std::move(lookup)]() mutable {
        HostLookupResult<Address> result = lookup();
        std::lock_guard lock(shared->Mutex);
        shared->Result = std::move(result);
        shared->Finished = true;
        shared->Done.notify_all();
    }).detach();

    for (;;) {
        wait.Tick();
        std::unique_lock lock(shared->Mutex);
        if (shared->Done.wait_for(lock, wait.SliceUntil(deadline), [&] { return shared->Finished; }))
            return std::move(shared->Result);
        if (NetWait::Clock::now() >= deadline)
            throw TimedOutError();
    }
}

} // namespace tw::net
