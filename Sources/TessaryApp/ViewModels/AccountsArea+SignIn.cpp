// The user's own OAuth client remembered for the account sheet's browser sign-in: the id in the
// preferences, the secret in the vault (read and written on the worker pool).
#include "ViewModels/AccountsArea.h"

#include "ViewModels/AreaContext.h"
#include "ViewModels/RememberedOAuthClient.h"

#include "Storage/SecretStore.h"

#include <QPointer>
#include <QSettings>

#include <array>
#include <utility>

namespace tessary {

namespace {

struct RememberedSecretKey {
    std::string_view specId;
    std::string_view key;
};

// One fixed vault key per provider description.
constexpr std::array<RememberedSecretKey, 3> rememberedSecretKeys{{
    {"microsoft", "0A33E31F-A1CF-4822-B30D-56B2B3EE342B"},
    {"google", "9B615C52-F6CD-4EE2-890D-7285C7D74A19"},
    {"custom", "21279473-4A85-4043-B344-19FBAF0E16A6"},
}};

} // namespace

std::optional<Uuid> rememberedOAuthClientSecretKey(std::string_view specId) {
    for (const auto& entry : rememberedSecretKeys) {
        if (entry.specId == specId) return Uuid::parse(entry.key);
    }
    return std::nullopt;
}

QString rememberedOAuthClientIdKey(std::string_view specId) {
    return QStringLiteral("tessary.oauth.clientId.") + QString::fromUtf8(specId.data(), qsizetype(specId.size()));
}

QString AccountsArea::rememberedOAuthClientId(const std::string& specId) const {
    return QSettings().value(rememberedOAuthClientIdKey(specId)).toString();
}

void AccountsArea::rememberOAuthClientId(const std::string& specId, const QString& clientId) {
    QSettings().setValue(rememberedOAuthClientIdKey(specId), clientId);
}

QCoro::Task<std::optional<QString>> AccountsArea::rememberedOAuthClientSecret(std::string specId) {
    const auto key = rememberedOAuthClientSecretKey(specId);
    if (!key || !m_context.secretStore()) co_return std::nullopt;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return std::nullopt;
    auto read = [secrets = m_context.secretStore(), id = *key]() -> std::optional<std::string> {
        try {
            return secrets->loadPassword(id);
        } catch (const std::exception&) {
            // An unreadable vault counts as nothing remembered.
            return std::nullopt;
        }
    };
    const auto secret = co_await onWorker(read);
    if (!secret || secret->empty()) co_return std::nullopt;
    co_return QString::fromStdString(*secret);
}

QCoro::Task<> AccountsArea::rememberOAuthClientSecret(std::string specId, QString clientSecret) {
    const auto key = rememberedOAuthClientSecretKey(specId);
    if (!key || !m_context.secretStore() || clientSecret.isEmpty()) co_return;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    auto write = [secrets = m_context.secretStore(), id = *key, secret = clientSecret.toStdString()] {
        try {
            secrets->savePassword(secret, id);
        } catch (const std::exception&) {
            // Not remembering the secret only means typing it again next time.
        }
    };
    co_await onWorker(write);
}

} // namespace tessary
