// A collapsible section: a header row (icon, title, optional subtitle, chevron) that toggles
// the expansion, then, while expanded, a divider and the content.
#pragma once

#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QVBoxLayout;

namespace tessary {

class CleanAccordionCard : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool expanded READ isExpanded WRITE setExpanded NOTIFY expandedChanged)

public:
    // Takes `content` as its child; the host keeps the expansion state in step through
    // setExpanded() and expandedChanged().
    CleanAccordionCard(QString title, std::optional<QString> subtitle, QString icon, QColor iconTint, bool isExpanded,
                       QWidget* content, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QWidget* header() const { return m_header; }
    QWidget* content() const { return m_content; }
    // The divider and the content, shown together while expanded.
    QWidget* body() const { return m_body; }
    // The chevron's turn in degrees: 90 while expanded, 0 while collapsed.
    qreal chevronAngle() const { return m_chevronAngle; }

signals:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();

    bool m_expanded;
    QWidget* m_header;
    QWidget* m_body;
    QWidget* m_content;
    QGraphicsOpacityEffect* m_fade;
    QVariantAnimation* m_fadeAnimation;
    QVariantAnimation* m_turnAnimation;
    qreal m_chevronAngle;
};

} // namespace tessary
