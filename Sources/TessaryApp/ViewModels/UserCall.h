// The body of MailViewModel::attemptUserCall, for the view model's sources that use it.
#pragma once

#include "Localization/L10n.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PresentationArea.h"

#include <QPointer>

#include <exception>

namespace tessary {

template <typename Work>
auto MailViewModel::attemptUserCall(Work& work, const QString& failureRow, CallOwner owner)
    -> QCoro::Task<std::optional<UserCallResult<Work>>> {
    QPointer<MailViewModel> self(this);
    const auto store = m_store;
    const auto engine = m_engine;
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
    if (!self || (owner == CallOwner::store ? m_store != store : m_engine != engine)) co_return std::nullopt;
    if (failure) {
        m_presentation->showBanner(L10n::shared().t(failureRow, *failure), true);
        co_return std::nullopt;
    }
    co_return result;
}

} // namespace tessary
