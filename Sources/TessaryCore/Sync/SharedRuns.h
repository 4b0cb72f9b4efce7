// One run per key at a time: a caller that arrives while the key's run is going waits for it and
// receives its result, or its own copy of its failure.
#pragma once

#include "Platform/TessaryError.h"

#include <exception>
#include <cstddef>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tessary {

template <typename Key, typename Value> class SharedRuns {
public:
    // Runs `operation` on the calling thread unless a run for `key` is going; then waits for that.
    Value run(const Key& key, const std::function<Value()>& operation) {
        std::promise<Outcome> promise;
        {
            std::unique_lock lock(m_mutex);
            if (auto running = m_running.find(key); running != m_running.end())
                return join(lock, running->second);
            m_running.emplace(key, InFlight{promise.get_future().share(), 0});
        }
        std::optional<Value> value;
        std::exception_ptr failure;
        try {
            value = operation();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            m_running.erase(key);
        }
        if (failure) {
            promise.set_value(Outcome{std::nullopt, failure});
            std::rethrow_exception(failure);
        }
        promise.set_value(Outcome{value, nullptr});
        return *value;
    }

    // Waits for the key's run when one is going and returns its result (or throws a copy of its
    // failure); std::nullopt at once when none is going.
    std::optional<Value> joinIfRunning(const Key& key) {
        std::unique_lock lock(m_mutex);
        auto running = m_running.find(key);
        if (running == m_running.end())
            return std::nullopt;
        return join(lock, running->second);
    }

    bool isRunning(const Key& key) const {
        std::lock_guard lock(m_mutex);
        return m_running.contains(key);
    }
    // How many callers wait on the key's run, besides the one running it.
    std::size_t waitingCallers(const Key& key) const {
        std::lock_guard lock(m_mutex);
        auto running = m_running.find(key);
        return running == m_running.end() ? 0 : running->second.waiting;
    }

private:
    struct Outcome {
        std::optional<Value> value;
        std::exception_ptr failure;
    };

    struct InFlight {
        std::shared_future<Outcome> outcome;
        std::size_t waiting = 0;
    };

    // Called with the lock held over the key's entry; waits without it.
    static Value join(std::unique_lock<std::mutex>& lock, InFlight& inFlight) {
        std::shared_future<Outcome> shared = inFlight.outcome;
        ++inFlight.waiting;
        lock.unlock();
        const Outcome& outcome = shared.get();
        if (!outcome.value)
            rethrowCopyOf(outcome.failure);
        return *outcome.value;
    }

    mutable std::mutex m_mutex;
    std::unordered_map<Key, InFlight> m_running;
};

} // namespace tessary
