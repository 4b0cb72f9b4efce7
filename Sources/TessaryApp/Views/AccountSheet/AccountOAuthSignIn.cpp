// The account sheet's browser hand-off and what a finished sign-in fills into the form.
#include "Views/AccountSheet/AccountOAuthSignIn.h"

#include "Views/AccountSheet/AccountSheetForm.h"

#include "Auth/OAuthProvider.h"

#include <QDesktopServices>

namespace tessary::AccountOAuth {

std::function<bool(const QUrl&)>& browserHandoff() {
    static std::function<bool(const QUrl&)> handoff = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return handoff;
}

std::string specId(const std::string& presetId) { return OAuthProviderCatalog::spec(presetId).id; }

bool usesBuiltInClient(const AccountSheetForm& form) {
    return form.activeOAuthSpec().hasBuiltInClient() && !form.useCustomOAuthClient();
}

void applySignedInBundle(AccountSheetForm& form, OAuthTokenBundle bundle) {
    const std::optional<std::string> userEmail = bundle.userEmail;
    const std::optional<std::string> userDisplayName = bundle.userDisplayName;
    form.setOauthTokenBundle(std::move(bundle));
    if (userEmail && userEmail->find('@') != std::string::npos) {
        const QString signedIn = QString::fromStdString(*userEmail);
        const QString typed = form.emailAddress().trimmed();
        if (typed.isEmpty() || typed.compare(signedIn, Qt::CaseInsensitive) != 0) {
            // The signed-in address is no typing to detect a provider from: the provider, method
            // and client that issued the tokens stay, or the form would ask for a password.
            const bool override = form.manualPresetOverride();
            form.setManualPresetOverride(true);
            form.setEmailAddress(signedIn);
            form.setUsername(signedIn);
            form.setManualPresetOverride(override);
        } else if (form.username().isEmpty() || !form.username().contains(u'@')) {
            form.setUsername(signedIn);
        }
    }
    if (form.displayName().trimmed().isEmpty() && userDisplayName && !userDisplayName->empty())
        form.setDisplayName(QString::fromStdString(*userDisplayName));
    form.setIsAuthorizingOAuth(false);
}

} // namespace tessary::AccountOAuth
