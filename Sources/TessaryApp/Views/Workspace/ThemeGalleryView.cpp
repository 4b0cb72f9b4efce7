#include "Views/Workspace/ThemeGalleryView.h"

namespace tessary {

ThemeGalleryView::ThemeGalleryView(MailViewModel& viewModel, QWidget* parent)
    : WorkspacePagePlaceholder(parent), m_viewModel(viewModel) {}

} // namespace tessary
