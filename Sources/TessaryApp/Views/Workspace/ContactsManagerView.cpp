#include "Views/Workspace/ContactsManagerView.h"

namespace tessary {

ContactsManagerView::ContactsManagerView(MailViewModel& viewModel, std::function<void()> dismissAction, QWidget* parent)
    : WorkspacePagePlaceholder(parent), m_viewModel(viewModel), m_dismissAction(std::move(dismissAction)) {}

} // namespace tessary
