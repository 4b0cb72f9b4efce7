// The body of AreaContext::attemptUserCall, for the sources that use it.
#pragma once

#include "Localization/L10n.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/FailureText.h"

#include <exception>
#include <type_traits>

namespace tessary {

template <typename Work>
auto AreaContext::attemptUserCall(Work& work, const QString& failureRow, CallOwner owner)
    -> QCoro::Task<std::optional<UserCallResult<Work>>> {
    // Taken before the work: it tells afterwards whether the core and its store or engine are
    // still the ones the call was made with (this context may be gone by then).
    const std::function<bool()> stillCurrent = callStillCurrent(owner);
    std::optional<UserCallResult<Work>> result;
    std::optional<QString> failure;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            co_await onWorker(work);
            result.emplace();
        } else {
            result = co_await onWorker(work);
        }
    } catch (const TessaryError& error) {
        failure = failureText(error);
    } catch (const std::exception& error) {
        // Last resort: the vault's file and cipher calls fail with the standard library's errors.
        failure = QString::fromUtf8(error.what());
    }
    if (!stillCurrent()) co_return std::nullopt;
    if (failure) {
        showBanner(L10n::shared().t(failureRow, *failure), true);
        co_return std::nullopt;
    }
    co_return result;
}

} // namespace tessary
