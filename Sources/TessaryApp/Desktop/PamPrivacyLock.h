// The privacy lock's authentication: the user's own login password checked through PAM (service
// "tessary", else "login"), asked for in our own password dialog.
#pragma once

#include "ViewModels/DesktopServices.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

class PamPrivacyLock final : public PrivacyLockService {
public:
    // Asks for the password on the GUI thread; none when the user cancelled. `message` is what
    // PAM asks ("Password:"), `reason` the prompt of the lock.
    using PasswordPrompt = std::function<std::optional<QString>(const QString& reason, const QString& message)>;

    // The default prompt is a modal password dialog. `configDirectory` replaces the system's PAM
    // configuration folders (tests).
    explicit PamPrivacyLock(PasswordPrompt prompt = {}, std::optional<std::filesystem::path> configDirectory = {},
                            std::vector<std::string> services = {"tessary", "login"});

    QCoro::Task<Outcome> authenticate(QString reason) override;
    QString biometryLabel() const override;

    // The first configured service of the list, or none when PAM has none of them.
    std::optional<std::string> usableService() const;

private:
    PasswordPrompt m_prompt;
    std::optional<std::filesystem::path> m_configDirectory;
    std::vector<std::string> m_services;
};

} // namespace tessary
