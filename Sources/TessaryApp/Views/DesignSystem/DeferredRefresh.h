// A refresh deferred to the next turn of the event loop: however many requests arrive in one turn,
// the owner refreshes once, after all of them; a request after that refresh makes another.
#pragma once

#include <functional>

class QObject;

namespace tessary {

class DeferredRefresh {
public:
    // A member of `owner`, whose `refresh` it runs on the owner's thread while the owner lives.
    DeferredRefresh(QObject* owner, std::function<void()> refresh);

    DeferredRefresh(const DeferredRefresh&) = delete;
    DeferredRefresh& operator=(const DeferredRefresh&) = delete;

    void request();
    bool isPending() const { return m_pending; }
    // Runs a pending refresh now instead of in the next turn; nothing when none is pending.
    void flush();
    // The owner refreshed by other means: the pending refresh has nothing left to do.
    void markDone() { m_pending = false; }

private:
    QObject* m_owner;
    std::function<void()> m_refresh;
    bool m_pending = false;
};

} // namespace tessary
