// The card a workspace page shows in place of its list when there is nothing to list: a tinted
// symbol in a soft circle, a bold title and a centred explanation, on a translucent rounded card.
// The texts arrive translated; the card looks nothing up and has no actions.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <string>

class QLabel;

namespace tessary {

class SymbolBadge;

class WorkspaceEmptyCard : public QWidget {
    Q_OBJECT

public:
    WorkspaceEmptyCard(std::string icon, QColor tint, QString title, QString subtitle, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    // Pages whose tint follows the theme (the attachment centre's accent) set it again on a change.
    void setTint(QColor tint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applySubtitleColor();

    SymbolBadge* m_symbol;
    QLabel* m_title;
    QLabel* m_subtitle;
};

} // namespace tessary
