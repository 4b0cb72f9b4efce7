// The one-line row of the sidebar for a fixed destination (a unified mailbox, a saved search, a
// tool page): icon, title and an optional count, with the selected, hover and drop-target looks.
// It knows nothing of what it stands for; its creator hands it everything.
#pragma once

#include "Views/Sidebar/SidebarRow.h"

#include <QString>

#include <cstdint>
#include <string>

namespace tessary {

class SidebarNavRow : public SidebarRow {
    Q_OBJECT

public:
    struct Inputs {
        QString title;
        std::string icon;
        std::string selectedIcon;
        RowTint tint;
        std::int64_t badge = 0;
        bool emphasizeBadge = false;
        bool isSelected = false;

        bool operator==(const Inputs&) const = default;
    };

    explicit SidebarNavRow(QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // What the row draws now, by the look in force.
    std::string shownIcon() const;
    QColor iconColor() const;
    QColor backgroundColor() const;
    bool titleIsSemibold() const;
    // The badge text; empty when no badge is drawn.
    QString badgeText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Inputs m_inputs;
};

} // namespace tessary
