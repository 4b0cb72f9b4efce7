// Grouped settings rows stacked on one rounded surface; the rows bring their own padding.
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tessary {

class SettingsGroupContainer : public QWidget {
    Q_OBJECT

public:
    explicit SettingsGroupContainer(QWidget* parent = nullptr);

    void addRow(QWidget* row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};

} // namespace tessary
