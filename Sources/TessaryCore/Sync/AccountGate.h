// The per-account gate that serialises server work on Microsoft-hosted accounts: one holder per
// account, parked tasks woken oldest first, and a task that finds the gate free takes it at once.
#pragma once

#include "Platform/Uuid.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <unordered_map>
#include <unordered_set>

namespace tessary {

// May be called from any thread. Not re-entrant: a holder must not acquire the same account again.
class AccountGate {
public:
    // Returns once the caller holds the account's gate. The caller's own cancellation does not end
    // the wait (the gated work then runs and ends as usual); `shutdown` does, with CancellationError.
    void acquire(const Uuid& accountId, std::stop_token shutdown = {});
    // Frees the gate and wakes the oldest waiter. Waiters that only wait for a free gate leave
    // without taking it, so those ahead of the first acquirer are woken together with it.
    void release(const Uuid& accountId);
    // Returns once the gate is free, without taking it; at once when `stop` is requested.
    void waitUntilFree(const Uuid& accountId, std::stop_token stop = {});

    bool isHeld(const Uuid& accountId) const;
    std::size_t waiterCount(const Uuid& accountId) const;
    // True while the account is held or has waiters.
    bool hasState(const Uuid& accountId) const;

private:
    struct Waiter {
        bool acquires = false;
        bool woken = false;
    };
    using Lock = std::unique_lock<std::mutex>;

    // Parks the caller at the end of the account's list until it is woken or `stop` is requested.
    // Returns false in the second case (the caller is off the list again).
    bool park(Lock& lock, const Uuid& accountId, bool acquires, std::stop_token stop);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::unordered_set<Uuid> m_locked;
    // Never stored empty: the key goes with its last waiter.
    std::unordered_map<Uuid, std::deque<std::shared_ptr<Waiter>>> m_waiters;
};

} // namespace tessary
