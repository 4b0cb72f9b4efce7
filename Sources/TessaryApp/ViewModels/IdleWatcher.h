// One account's IDLE watch on a thread of its own: the engine's monitor blocks for as long as it
// watches, so it gets a dedicated thread rather than a worker of the pool. What the monitor reports
// hops to the GUI thread.
#pragma once

#include "Models/MailAccount.h"

#include <functional>
#include <memory>
#include <thread>

class QObject;

namespace tessary {

class MailSyncEngine;

class IdleWatcher {
public:
    // Both run on the thread of the context object (the GUI thread).
    struct Callbacks {
        std::function<void(bool connected)> stateChanged;
        std::function<void()> serverPushed;
    };

    // Starts watching at once. The callbacks are not called after the watcher is destroyed or the
    // context object is gone.
    IdleWatcher(std::shared_ptr<MailSyncEngine> engine, MailAccount account, QObject* context, Callbacks callbacks);
    // Stops the watch and returns at once: the monitor may take a moment to let go of its
    // connection, and the GUI thread must not wait for that.
    ~IdleWatcher();

    IdleWatcher(const IdleWatcher&) = delete;
    IdleWatcher& operator=(const IdleWatcher&) = delete;

    struct Link;

private:
    std::shared_ptr<Link> m_link;
    std::jthread m_thread;
};

} // namespace tessary
