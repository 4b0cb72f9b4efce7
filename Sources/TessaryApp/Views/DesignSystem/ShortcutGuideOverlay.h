// The read-only cheat sheet of the main window's keyboard shortcuts: a dimmed backdrop and a card
// with two tables, the single keys (outside text fields) and the global and modifier chords. It
// runs no command; a click on the backdrop, its close button or Escape call `onClose`.
#pragma once

#include "Views/DesignSystem/FadingOverlay.h"

#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QLabel;

namespace tessary {

// One line of a table: the title, and the key cap with the caption on the accent or plain fill.
class ShortcutGuideRow final : public QWidget {
    Q_OBJECT

public:
    ShortcutGuideRow(QString keys, bool accent, QWidget* parent);

    const QString& keys() const { return m_keys; }
    const QString& title() const { return m_title; }
    void setTitle(QString title);
    // The title as drawn at the current width (cut with an ellipsis when it does not fit).
    QString displayedTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF keyCapRect() const;

    QString m_keys;
    QString m_title;
    bool m_accent;
};

class ShortcutGuideOverlay final : public FadingOverlay {
    Q_OBJECT

public:
    struct Entry {
        QString keys; // as a Linux keyboard names the keys, the same in every language
        QString title; // in the language in effect
    };
    static std::vector<Entry> singleKeyShortcuts();
    static std::vector<Entry> modifierShortcuts();

    static constexpr int kCardWidth = 600;

    ShortcutGuideOverlay(std::function<void()> onClose, QWidget* parent);

    QWidget* card() const override { return m_card; }
    QAbstractButton* closeButton() const { return m_close; }
    QGridLayout* singleKeyGrid() const { return m_singleGrid; }
    QGridLayout* modifierGrid() const { return m_modifierGrid; }
    QLabel* headerLabel() const { return m_header; }

protected:
    void placeCard() override;
    void backdropClicked() override { m_onClose(); }
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QGridLayout* addSection(QWidget* card, QLabel*& title, bool accent, std::size_t count);
    void retranslate();
    void applyColors();

    std::function<void()> m_onClose;
    QWidget* m_card;
    QLabel* m_header;
    QLabel* m_singleTitle = nullptr;
    QLabel* m_modifierTitle = nullptr;
    QAbstractButton* m_close;
    QGridLayout* m_singleGrid;
    QGridLayout* m_modifierGrid;
    std::vector<ShortcutGuideRow*> m_singleRows;
    std::vector<ShortcutGuideRow*> m_modifierRows;
};

} // namespace tessary
