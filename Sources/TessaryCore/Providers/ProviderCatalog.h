// Mail provider presets (server settings, flags, sign-in guide) and detection from an address.
#pragma once

#include "Models/MailAccount.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct ProviderPreset {
    std::string id;
    std::string name;
    std::string shortBadge;
    std::vector<std::string> domains;
    std::string imapHost;
    std::int64_t imapPort = 993;
    SecurityMode imapSecurity = SecurityMode::implicitTLS;
    std::string smtpHost;
    std::int64_t smtpPort = 465;
    SecurityMode smtpSecurity = SecurityMode::implicitTLS;
    bool requiresIMAPID = false;
    bool requiresAppPassword = false;
    AccountColor defaultColor = AccountColor::blue;
    std::string authGuideTitle;
    std::vector<std::string> authGuideSteps;
    std::optional<std::string> notes;

    bool operator==(const ProviderPreset&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ProviderPreset& preset);

struct ProviderDetection {
    ProviderPreset preset;
    std::string imapHost;
    std::string smtpHost;
};

std::ostream& operator<<(std::ostream& out, const ProviderDetection& detection);

struct ProviderCatalog {
    // The fourteen presets in order; the last is "custom". Built once, never changes.
    static const std::vector<ProviderPreset>& all();
    // The preset with exactly this id, or "custom".
    static const ProviderPreset& preset(std::string_view id);
    // The preset and server host names for an address. Callers use the returned host names,
    // which differ from the preset's own for some domains.
    static ProviderDetection detect(std::string_view email);
};

} // namespace tessary

template <> struct std::hash<tessary::ProviderPreset> {
    std::size_t operator()(const tessary::ProviderPreset& preset) const noexcept;
};
