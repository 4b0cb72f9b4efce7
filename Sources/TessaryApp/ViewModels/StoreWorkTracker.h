// Counts the view-model operations that use the store and the engine, so that the data directory
// is closed or replaced only after the work already under way has ended (its writes would land in
// a store that is no longer copied or no longer used), and no new work starts meanwhile.
// GUI thread only.
#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace tessary {

namespace detail {
class StoreWorkState : public QObject {
    Q_OBJECT

public:
    int inFlight = 0;
    bool accepting = true;

signals:
    void drained();
};
} // namespace detail

class StoreWorkTracker {
public:
    // Held by one operation for as long as it uses the store or the engine (across its awaits);
    // releasing it ends the operation's share. Outlives the tracker safely.
    class Token {
    public:
        Token(Token&& other) noexcept = default;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token();

    private:
        friend class StoreWorkTracker;
        explicit Token(std::shared_ptr<detail::StoreWorkState> state);
        void release() noexcept;
        std::shared_ptr<detail::StoreWorkState> m_state;
    };

    StoreWorkTracker();

    // A token for new work, or none while the tracker refuses new work.
    std::optional<Token> begin();
    bool isAccepting() const { return m_state->accepting; }
    int inFlight() const { return m_state->inFlight; }

    // Refuses new work from now on and resumes once every token given out has been released.
    QCoro::Task<> stopAcceptingAndDrain();
    // Accepts new work again.
    void resumeAccepting() { m_state->accepting = true; }

private:
    std::shared_ptr<detail::StoreWorkState> m_state;
};

} // namespace tessary
