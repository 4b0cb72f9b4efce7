// Failures of OAuth sign-in and token refresh, with their user-facing texts.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace tessary {

class OAuthError : public std::exception {
public:
    enum class Case {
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

    OAuthError(Case errorCase, std::string detail = {});

    static OAuthError invalidConfiguration(std::string text) { return {Case::invalidConfiguration, std::move(text)}; }
    static OAuthError listenerFailed(std::string text) { return {Case::listenerFailed, std::move(text)}; }
    static OAuthError authorizationDenied(std::string text) { return {Case::authorizationDenied, std::move(text)}; }
    static OAuthError tokenExchangeFailed(std::string text) { return {Case::tokenExchangeFailed, std::move(text)}; }
    static OAuthError missingRequiredScope(std::string scope) { return {Case::missingRequiredScope, std::move(scope)}; }
    static OAuthError stateMismatch() { return {Case::stateMismatch}; }
    static OAuthError timeout() { return {Case::timeout}; }
    static OAuthError missingTokenBundle() { return {Case::missingTokenBundle}; }
    static OAuthError missingRefreshToken() { return {Case::missingRefreshToken}; }

    Case errorCase() const { return m_case; }
    // The payload of the five cases that carry text; empty for the others.
    const std::string& detail() const { return m_detail; }
    std::string description() const { return m_description; }
    // Always present; kept beside description() for callers that treat it as optional.
    std::optional<std::string> errorDescription() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

    bool operator==(const OAuthError& other) const { return m_case == other.m_case && m_detail == other.m_detail; }

private:
    Case m_case;
    std::string m_detail;
    std::string m_description;
};

} // namespace tessary
