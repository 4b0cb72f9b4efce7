// The per-account gate.
#include "Sync/AccountGate.h"

#include "Platform/Cancellation.h"

#include <algorithm>

namespace tessary {

// Keeps one holder per account and parks everyone else in a per-account queue, all under one
// mutex. A release frees the account and flags waiters as woken, but does not hand the gate over.
// Woken callers therefore check again and, if a newcomer was faster, park anew at the end.
bool AccountGate::park(Lock& lock, const Uuid& accountId, bool acquires, std::stop_token stop) {
    auto waiter = std::make_shared<Waiter>(Waiter{.acquires = acquires});
    m_waiters[accountId].push_back(waiter);
    m_changed.wait(lock, stop, [&] { return waiter->woken; });
    // Tests the flag, not the stop: a waiter already picked by release must go on, or its wake-up
    // would be lost to those behind it.
    if (waiter->woken)
        return true;
    // Stopped while still parked: leave the list; no release has picked this waiter.
    auto found = m_waiters.find(accountId);
    if (found != m_waiters.end()) {
        auto& list = found->second;
        list.erase(std::remove(list.begin(), list.end(), waiter), list.end());
        if (list.empty())
            m_waiters.erase(found);
    }
    return false;
}

void AccountGate::acquire(const Uuid& accountId, std::stop_token shutdown) {
    Lock lock(m_mutex);
    while (m_locked.contains(accountId)) {
        if (!park(lock, accountId, true, shutdown))
            throw CancellationError();
    }
    m_locked.insert(accountId);
}

void AccountGate::release(const Uuid& accountId) {
    {
        std::lock_guard lock(m_mutex);
        m_locked.erase(accountId);
        auto found = m_waiters.find(accountId);
        if (found == m_waiters.end())
            return;
        auto& list = found->second;
        // With a queue of wait, acquire, wait, the first two are woken and the third stays for the
        // next release.
        while (!list.empty()) {
            std::shared_ptr<Waiter> next = std::move(list.front());
            list.pop_front();
            next->woken = true;
            if (next->acquires)
                break;
        }
        if (list.empty())
            m_waiters.erase(found);
    }
    // All accounts share this condition, so notifying one thread could reach the wrong waiter.
    m_changed.notify_all();
}

void AccountGate::waitUntilFree(const Uuid& accountId, std::stop_token stop) {
    Lock lock(m_mutex);
    while (m_locked.contains(accountId)) {
        // Returns the same way when stopped, so returning does not prove the gate is free.
        if (stop.stop_requested() || !park(lock, accountId, false, stop))
            return;
    }
}

bool AccountGate::isHeld(const Uuid& accountId) const {
    std::lock_guard lock(m_mutex);
    return m_locked.contains(accountId);
}

std::size_t AccountGate::waiterCount(const Uuid& accountId) const {
    std::lock_guard lock(m_mutex);
    auto found = m_waiters.find(accountId);
    return found == m_waiters.end() ? 0 : found->second.size();
}

bool AccountGate::hasState(const Uuid& accountId) const {
    std::lock_guard lock(m_mutex);
    return m_locked.contains(accountId) || m_waiters.contains(accountId);
}

} // namespace tessary
