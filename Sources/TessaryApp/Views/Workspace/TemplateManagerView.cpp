#include "Views/Workspace/TemplateManagerView.h"

namespace tessary {

TemplateManagerView::TemplateManagerView(MailViewModel& viewModel, std::function<void()> dismissAction, bool showPageHeader,
                                         QWidget* parent)
    : WorkspacePagePlaceholder(parent),
      m_viewModel(viewModel),
      m_dismissAction(std::move(dismissAction)),
      m_showPageHeader(showPageHeader) {}

} // namespace tessary
