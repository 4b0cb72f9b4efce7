#include "Views/DesignSystem/DeferredRefresh.h"

#include <QObject>
#include <QTimer>

#include <utility>

namespace tessary {

DeferredRefresh::DeferredRefresh(QObject* owner, std::function<void()> refresh)
    : m_owner(owner), m_refresh(std::move(refresh)) {}

void DeferredRefresh::request() {
    if (m_pending) return;
    m_pending = true;
    // The owner as the context: a timer still waiting when the owner goes is dropped with it.
    QTimer::singleShot(0, m_owner, [this] { flush(); });
}

void DeferredRefresh::flush() {
    if (!m_pending) return;
    m_pending = false;
    m_refresh();
}

} // namespace tessary
