// The header bar at the top of every workspace tool page: a tinted icon tile, the title with a
// one-line subtitle, and the page's own controls on the right, on the theme's chrome colour.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QColor>
#include <QWidget>

#include <string>

class QHBoxLayout;
class QLabel;

namespace tessary {

class WorkspacePageHeader : public QWidget {
    Q_OBJECT

public:
    // `trailing` (may be null) becomes the header's child.
    WorkspacePageHeader(QString title, QString subtitle, QString icon, QColor iconTint, VisualVibe vibe,
                        QWidget* trailing = nullptr, QWidget* parent = nullptr);

    void setVibe(VisualVibe vibe);
    VisualVibe vibe() const { return m_vibe; }
    // For a tint that follows the theme.
    void setIconTint(const QColor& tint);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    // Replaces the trailing content; the previous one is deleted.
    void setTrailing(QWidget* trailing);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* iconTile() const { return m_tile; }
    QWidget* trailing() const { return m_trailing; }
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTitleFont();

    VisualVibe m_vibe;
    QHBoxLayout* m_row;
    QWidget* m_tile;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_trailing = nullptr;
};

} // namespace tessary
