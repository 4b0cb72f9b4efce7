// What a compose window shows until the compose view exists: the window's paper. It is built
// as the compose view is, with the context and the two closures its window hands it, and passes
// the closures on unchanged.
#pragma once

#include "ViewModels/ViewModelRecords.h"

#include <QWidget>

#include <functional>

namespace tessary {

class MailViewModel;

class ComposeViewPlaceholder final : public QWidget {
    Q_OBJECT

public:
    using CloseGuard = std::function<bool()>;
    ComposeViewPlaceholder(MailViewModel& viewModel, ComposeContext context,
                           std::function<void(CloseGuard)> onRegisterCloseGuard, std::function<void()> onCloseWindow,
                           QWidget* parent = nullptr);

    const ComposeContext& context() const { return m_context; }
    // What the compose view does with its closures: hands its window a close guard, closes itself.
    void registerCloseGuard(CloseGuard guard) const { m_onRegisterCloseGuard(std::move(guard)); }
    void closeWindow() const { m_onCloseWindow(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MailViewModel& m_viewModel;
    ComposeContext m_context;
    std::function<void(CloseGuard)> m_onRegisterCloseGuard;
    std::function<void()> m_onCloseWindow;
};

} // namespace tessary
