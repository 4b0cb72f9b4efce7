// The system's one MIME writer: outgoing messages to the exact bytes sent after SMTP DATA and
// stored in Sent, and stored messages back to .eml. UTF-8 bodies in Base64, ASCII or RFC 2047
// headers, CR LF line ends. Never throws.
#pragma once

#include "Models/MailMessage.h"
#include "Models/OutgoingMessage.h"
#include "Platform/Bytes.h"

#include <string>
#include <string_view>

namespace tessary::MIMEBuilder {

// `from` is the account's sender identity; a usable alias address in the message replaces its address.
Bytes build(const EmailAddress& from, const OutgoingMessage& message);
// Rebuilds a stored message (fresh Date and Message-ID); attachments without loaded data are left out.
Bytes exportEML(const MailMessage& message);

// Header-safe text: printable ASCII unchanged, anything else as folded UTF-8 "B" encoded words.
std::string encodeRFC2047(std::string_view text);
// Base64 in lines of 76 characters, each ending in CR LF; empty data is a single CR LF.
std::string base64Lines(const Bytes& data);
std::string base64Lines(std::string_view text);
// An address header mailbox: bare address, name <address>, "quoted name" <address> or encoded words.
std::string formatAddress(const EmailAddress& address);

// Values of our own choosing (reserved domains, never real mailboxes).
inline constexpr std::string_view messageIdFallbackDomain = "tessary.invalid";
inline constexpr std::string_view exportPlaceholderRecipient = "undisclosed-recipients@tessary.invalid";
// The platform named in X-Mailer.
inline constexpr std::string_view mailerPlatform = "Linux";

} // namespace tessary::MIMEBuilder
