// The mail database's one error type: open, execution and preparation failures with SQLite's text.
#pragma once

#include <stdexcept>
#include <string>

namespace tessary {

class MailStoreError : public std::runtime_error {
public:
    enum class Kind { openFailed, executionFailed, prepareFailed };

    MailStoreError(Kind kind, std::string message);

    static MailStoreError openFailed(std::string message) { return {Kind::openFailed, std::move(message)}; }
    static MailStoreError executionFailed(std::string message) {
        return {Kind::executionFailed, std::move(message)};
    }
    static MailStoreError prepareFailed(std::string message) {
        return {Kind::prepareFailed, std::move(message)};
    }

    Kind kind() const { return m_kind; }
    // SQLite's message (or the fallback text) the error carries.
    const std::string& message() const { return m_message; }
    // The user-facing text: the case's prefix immediately followed by the message.
    std::string description() const { return what(); }

private:
    Kind m_kind;
    std::string m_message;
};

} // namespace tessary
