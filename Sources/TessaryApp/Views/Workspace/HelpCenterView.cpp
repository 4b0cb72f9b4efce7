#include "Views/Workspace/HelpCenterView.h"

namespace tessary {

HelpCenterView::HelpCenterView(MailViewModel& viewModel, QWidget* parent)
    : WorkspacePagePlaceholder(parent), m_viewModel(viewModel) {}

} // namespace tessary
