// Why the view model refused to take a message from a compose window before any work began:
// there is no account to send it from, or no open local store to keep it in.
#pragma once

#include "Platform/TessaryError.h"

#include <string>

namespace tessary {

class HandOffError : public TessaryErrorBase<HandOffError> {
public:
    enum class Kind { noSendingAccount };

    static HandOffError noSendingAccount() { return HandOffError(Kind::noSendingAccount, "未找到发件账户，或本地数据库未打开"); }

    Kind kind() const { return m_kind; }
    bool operator==(const HandOffError& other) const { return m_kind == other.m_kind; }

private:
    HandOffError(Kind kind, std::string description) : TessaryErrorBase(std::move(description)), m_kind(kind) {}

    Kind m_kind;
};

inline std::string toString(HandOffError::Kind kind) {
    switch (kind) {
    case HandOffError::Kind::noSendingAccount: return "noSendingAccount";
    }
    return "?";
}

} // namespace tessary
