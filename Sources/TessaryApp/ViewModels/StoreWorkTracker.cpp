#include "ViewModels/StoreWorkTracker.h"

#include <QCoroSignal>
#include <QPointer>

namespace tessary {

StoreWorkTracker::StoreWorkTracker() : m_state(std::make_shared<detail::StoreWorkState>()) {}

StoreWorkTracker::Token::Token(std::shared_ptr<detail::StoreWorkState> state) : m_state(std::move(state)) {
    ++m_state->inFlight;
}

StoreWorkTracker::Token& StoreWorkTracker::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

StoreWorkTracker::Token::~Token() { release(); }

void StoreWorkTracker::Token::release() noexcept {
    if (!m_state) return;
    std::shared_ptr<detail::StoreWorkState> state = std::move(m_state);
    if (--state->inFlight > 0) return;
    // Resumes the waiter from the event loop, not from inside the releasing operation's unwinding.
    QMetaObject::invokeMethod(
        state.get(), [raw = QPointer<detail::StoreWorkState>(state.get())] {
            if (raw && raw->inFlight == 0) emit raw->drained();
        },
        Qt::QueuedConnection);
}

std::optional<StoreWorkTracker::Token> StoreWorkTracker::begin() {
    if (!m_state->accepting) return std::nullopt;
    return Token(m_state);
}

QCoro::Task<> StoreWorkTracker::stopAcceptingAndDrain() {
    // The state, not the tracker: the view model may go away while this waits.
    std::shared_ptr<detail::StoreWorkState> state = m_state;
    state->accepting = false;
    while (state->inFlight > 0) co_await qCoro(state.get(), &detail::StoreWorkState::drained);
}

} // namespace tessary
