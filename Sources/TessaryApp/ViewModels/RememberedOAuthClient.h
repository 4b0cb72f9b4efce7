// Where the user's own OAuth client is remembered for the next sign-in, per provider description
// ("microsoft", "google", "custom"): the client id in the preferences, the client secret in the
// vault under a fixed key of its own, so it travels with the vault like every other secret.
#pragma once

#include "Platform/Uuid.h"

#include <QString>

#include <optional>
#include <string_view>

namespace tessary {

// The vault key of a provider description's remembered client secret; none for an unknown id.
// The keys are fixed, so an account (whose id is a random UUID) never shares one.
std::optional<Uuid> rememberedOAuthClientSecretKey(std::string_view specId);

// The preferences key of a provider description's remembered client id.
QString rememberedOAuthClientIdKey(std::string_view specId);

} // namespace tessary
