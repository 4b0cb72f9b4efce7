// The account sheet's browser sign-in apart from its widgets: what a finished sign-in fills into
// the form, and the one hand-off through which the authorisation URL reaches the desktop.
#pragma once

#include "Auth/OAuthTokenBundle.h"

#include <QUrl>

#include <functional>
#include <string>

namespace tessary {

class AccountSheetForm;

namespace AccountOAuth {

// How the authorisation URL reaches the user's browser. Tests replace it; the default is
// QDesktopServices::openUrl.
std::function<bool(const QUrl&)>& browserHandoff();

// The sign-in waits this long for the browser's redirect.
inline constexpr double signInTimeoutSeconds = 180;

// The provider description of a preset's id: "microsoft", "google" or "custom".
std::string specId(const std::string& presetId);

// The provider's built-in client is in use: it has one and the user did not switch to their own.
bool usesBuiltInClient(const AccountSheetForm& form);

// Takes a finished sign-in: stores the bundle and fills the address, user name and display name
// from the identity it names, then leaves the authorising state.
void applySignedInBundle(AccountSheetForm& form, OAuthTokenBundle bundle);

} // namespace AccountOAuth
} // namespace tessary
