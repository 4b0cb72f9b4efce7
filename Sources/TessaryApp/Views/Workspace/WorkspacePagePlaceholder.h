// What a workspace page shows until it has contents of its own: the window's canvas colour.
#pragma once

#include <QWidget>

namespace tessary {

class WorkspacePagePlaceholder : public QWidget {
    Q_OBJECT

public:
    explicit WorkspacePagePlaceholder(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessary
