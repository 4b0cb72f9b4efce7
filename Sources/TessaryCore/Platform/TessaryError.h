// The one base of every component's error: the user-facing text, the name of its case, and a way
// to throw a copy of itself, so a failure shared by many waiters reaches each as its own object.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace tessary {

class TessaryError : public std::exception {
public:
    // The user-facing text.
    std::string description() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }
    // The name of the case ("timeout", "commandFailed"), for logs and test output.
    virtual std::string kindName() const = 0;
    // Throws a copy of the most-derived error.
    [[noreturn]] virtual void rethrowCopy() const = 0;

protected:
    explicit TessaryError(std::string description) : m_description(std::move(description)) {}
    TessaryError(const TessaryError&) = default;
    TessaryError& operator=(const TessaryError&) = default;
    ~TessaryError() override = default;

private:
    std::string m_description;
};

// What a component's error derives from: `class E : public TessaryErrorBase<E>` with a `kind()`
// and a `toString(E::Kind)` beside it gets the case name and the copy.
template <class Derived>
class TessaryErrorBase : public TessaryError {
public:
    std::string kindName() const override { return toString(static_cast<const Derived&>(*this).kind()); }
    [[noreturn]] void rethrowCopy() const override { throw static_cast<const Derived&>(*this); }

protected:
    using TessaryError::TessaryError;
};

// Throws a copy of the failure when it is one of ours, else the failure itself: what each waiter
// of a shared outcome calls, so no two threads handle one exception object.
[[noreturn]] inline void rethrowCopyOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TessaryError& error) {
        error.rethrowCopy();
    }
    std::rethrow_exception(failure); // not reached: the try rethrows whatever it does not copy
}

} // namespace tessary
