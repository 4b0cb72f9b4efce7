// Failures of the sync engine itself; everything else leaving the engine is the error of the
// store, the OAuth service, the transport or a protocol client, unchanged.
#pragma once

#include "Platform/TessaryError.h"

#include <string>

namespace tessary {

class SyncError : public TessaryErrorBase<SyncError> {
public:
    enum class Kind { missingCredentials, folderNotFound };

    // `emailAddress` is shown exactly as given.
    static SyncError missingCredentials(std::string emailAddress);
    static SyncError folderNotFound();

    Kind kind() const { return m_kind; }
    // The address of missingCredentials; empty for folderNotFound.
    const std::string& emailAddress() const { return m_emailAddress; }

    bool operator==(const SyncError& other) const {
        return m_kind == other.m_kind && m_emailAddress == other.m_emailAddress;
    }

private:
    SyncError(Kind kind, std::string emailAddress);

    Kind m_kind;
    std::string m_emailAddress;
};

// The case's name.
std::string toString(SyncError::Kind kind);

} // namespace tessary
