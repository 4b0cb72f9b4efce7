#include "Views/Workspace/AttachmentCenterView.h"

namespace tessary {

AttachmentCenterView::AttachmentCenterView(MailViewModel& viewModel, std::function<void()> dismissAction, QWidget* parent)
    : WorkspacePagePlaceholder(parent), m_viewModel(viewModel), m_dismissAction(std::move(dismissAction)) {}

} // namespace tessary
