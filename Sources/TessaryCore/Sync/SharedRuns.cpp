// The failure copies handed to the waiters of a shared run.
#include "Sync/SharedRuns.h"

#include "Platform/TessaryError.h"

namespace tessary {

void rethrowCopyOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TessaryError& error) {
        error.rethrowCopy();
    }
    std::rethrow_exception(failure); // not reached: the try rethrows whatever it does not copy
}

} // namespace tessary
