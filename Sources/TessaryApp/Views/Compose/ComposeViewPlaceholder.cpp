/*
 * Paints a plain background in the paper colour given by the visual preference and the palette's
 * colour scheme, and repaints when the preferences change.
 */
#include "Views/Compose/ComposeViewPlaceholder.h"

#include "ViewModels/MailViewModel.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>

namespace tessary {

ComposeViewPlaceholder::ComposeViewPlaceholder(MailViewModel& viewModel, ComposeContext context,
                                               std::function<void(CloseGuard)> onRegisterCloseGuard,
                                               std::function<void()> onCloseWindow, QWidget* parent)
    : QWidget(parent),
      m_viewModel(viewModel),
      m_context(std::move(context)),
      m_onRegisterCloseGuard(std::move(onRegisterCloseGuard)),
      m_onCloseWindow(std::move(onCloseWindow)) {
    // The overload helper picks the update without arguments, as QWidget has several.
    connect(&viewModel.preferences(), &PreferencesArea::changed, this, qOverload<>(&QWidget::update));
}

void ComposeViewPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour is worked out at each paint, so no cached value can go stale.
    painter.fillRect(rect(), paperFill(m_viewModel.preferences().visualVibe(), colorScheme(palette())));
}

} // namespace tessary
