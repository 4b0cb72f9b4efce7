// The small controls of the sidebar: the mini indeterminate spinner, a borderless symbol button
// (the chevron turns with the expansion, the add and error buttons stand still) and a borderless
// text button, and the sections' small titles.
#pragma once

#include "Views/Sidebar/SidebarRow.h"

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

#include <string>

class QTimer;
class QVariantAnimation;

namespace tessary {

class SidebarSpinner : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 12;
    explicit SidebarSpinner(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_clock;
    int m_angle = 0;
};

class SidebarSymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    SidebarSymbolButton(std::string symbol, qreal symbolSize, RowTint tint, QSize frame, QWidget* parent = nullptr);

    // Turns the symbol clockwise, eased over `durationMs` (0: at once).
    void setRotation(qreal degrees, int durationMs = 0);
    qreal rotation() const { return m_rotation; }
    const std::string& symbol() const { return m_symbol; }

    QSize sizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_symbol;
    qreal m_symbolSize;
    RowTint m_tint;
    QSize m_frame;
    qreal m_rotation = 0;
    QVariantAnimation* m_turn = nullptr;
};

class SidebarTextButton : public QAbstractButton {
    Q_OBJECT

public:
    SidebarTextButton(QString text, QFont font, RowTint tint, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    RowTint m_tint;
};

// A section's small title: semibold 11, tertiary, inset 10 on both sides, a gap below.
class SidebarSectionTitle : public QWidget {
    Q_OBJECT

public:
    SidebarSectionTitle(QWidget* parent, int bottomGap);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_bottomGap;
};

} // namespace tessary
