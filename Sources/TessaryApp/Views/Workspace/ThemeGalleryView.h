// The workspace page for themes; its contents come later.
#pragma once

#include "Views/Workspace/WorkspacePagePlaceholder.h"

namespace tessary {

class MailViewModel;

class ThemeGalleryView : public WorkspacePagePlaceholder {
    Q_OBJECT

public:
    explicit ThemeGalleryView(MailViewModel& viewModel, QWidget* parent = nullptr);

private:
    MailViewModel& m_viewModel;
};

} // namespace tessary
