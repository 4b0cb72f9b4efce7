// Failures of the sync engine itself; everything else leaving the engine is the error of the
// store, the OAuth service, the transport or a protocol client, unchanged.
#pragma once

#include <exception>
#include <string>

namespace tessary {

class SyncError : public std::exception {
public:
    enum class Kind { missingCredentials, folderNotFound };

    // `emailAddress` is shown exactly as given.
    static SyncError missingCredentials(std::string emailAddress);
    static SyncError folderNotFound();

    Kind kind() const { return m_kind; }
    // The address of missingCredentials; empty for folderNotFound.
    const std::string& emailAddress() const { return m_emailAddress; }

    std::string description() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }
    // A failure shared by several waiters reaches each as its own copy.
    [[noreturn]] void throwCopy() const { throw SyncError(*this); }

    bool operator==(const SyncError& other) const {
        return m_kind == other.m_kind && m_emailAddress == other.m_emailAddress;
    }

private:
    SyncError(Kind kind, std::string emailAddress);

    Kind m_kind;
    std::string m_emailAddress;
    std::string m_description;
};

// Test printer.
std::string toString(SyncError::Kind kind);

} // namespace tessary
