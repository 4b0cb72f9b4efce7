// The mail database's one error type: open, execution and preparation failures with SQLite's text.
#pragma once

#include "Platform/TessaryError.h"

#include <string>

namespace tessary {

class MailStoreError : public TessaryErrorBase<MailStoreError> {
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

private:
    Kind m_kind;
    std::string m_message;
};

// The case's name.
std::string toString(MailStoreError::Kind kind);

} // namespace tessary
