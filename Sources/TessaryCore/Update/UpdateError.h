// Why a release of the update feed was not downloaded or not accepted.
#pragma once

#include "Platform/TessaryError.h"

#include <string>

namespace tessary {

class UpdateError : public TessaryErrorBase<UpdateError> {
public:
    enum class Kind {
        // The download URL is not https.
        insecureURL,
        // The feed gives no SHA-256 digest.
        digestMissing,
        // The version is not a plain name, so no file may be named after it; shown as insecureURL is.
        versionRefused,
        // This build has no key to check releases with: it never downloads one.
        noPublicKey,
        // The release carries no signature.
        signatureMissing,
        // The signature is not the built-in key's signature of the release.
        signatureInvalid,
        // The download ended with a status outside 200 to 299 (`status()`).
        httpStatus,
        // The downloaded bytes are not the ones signed.
        digestMismatch,
    };

    UpdateError(Kind kind, std::string message, long status = 0)
        : TessaryErrorBase(std::move(message)), m_kind(kind), m_status(status) {}

    Kind kind() const { return m_kind; }
    // The HTTP status of an httpStatus failure, else 0.
    long status() const { return m_status; }

private:
    Kind m_kind;
    long m_status;
};

// The case's name.
std::string toString(UpdateError::Kind kind);

} // namespace tessary
