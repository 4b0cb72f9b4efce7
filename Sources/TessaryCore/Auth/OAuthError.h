// Failures of OAuth sign-in and token refresh, with their user-facing texts.
#pragma once

#include "Platform/TessaryError.h"

#include <optional>
#include <string>

namespace tessary {

class OAuthError : public TessaryErrorBase<OAuthError> {
public:
    enum class Kind {
        invalidConfiguration,
        listenerFailed,
        authorizationDenied,
        tokenExchangeFailed,
        missingRequiredScope,
        stateMismatch,
        timeout,
        missingTokenBundle,
        missingRefreshToken,
    };

    OAuthError(Kind kind, std::string detail = {});

    static OAuthError invalidConfiguration(std::string text) { return {Kind::invalidConfiguration, std::move(text)}; }
    static OAuthError listenerFailed(std::string text) { return {Kind::listenerFailed, std::move(text)}; }
    static OAuthError authorizationDenied(std::string text) { return {Kind::authorizationDenied, std::move(text)}; }
    static OAuthError tokenExchangeFailed(std::string text) { return {Kind::tokenExchangeFailed, std::move(text)}; }
    static OAuthError missingRequiredScope(std::string scope) { return {Kind::missingRequiredScope, std::move(scope)}; }
    static OAuthError stateMismatch() { return {Kind::stateMismatch}; }
    static OAuthError timeout() { return {Kind::timeout}; }
    static OAuthError missingTokenBundle() { return {Kind::missingTokenBundle}; }
    static OAuthError missingRefreshToken() { return {Kind::missingRefreshToken}; }

    Kind kind() const { return m_kind; }
    // The payload of the five cases that carry text; empty for the others.
    const std::string& detail() const { return m_detail; }
    // Always present; kept beside description() for callers that treat it as optional.
    std::optional<std::string> errorDescription() const { return description(); }

    bool operator==(const OAuthError& other) const { return m_kind == other.m_kind && m_detail == other.m_detail; }

private:
    Kind m_kind;
    std::string m_detail;
};

// The case's name.
std::string toString(OAuthError::Kind kind);

} // namespace tessary
