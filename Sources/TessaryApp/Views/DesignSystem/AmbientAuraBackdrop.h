// The full-bleed background of pages: the theme's paper colour and, for every theme but swiss,
// a soft gradient glow of the theme's own colours.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QColor>
#include <QPointF>
#include <QVector>
#include <QWidget>

class QVariantAnimation;

namespace tessary {

// One gradient of a theme's glow: linear between two corners, or radial around a corner
// from `startRadius` to `endRadius`; `stops` are spread evenly.
struct AuraGradient {
    enum class Kind { linear, radial };
    enum class Corner { topLeading, topTrailing, bottomLeading, bottomTrailing };
    Kind kind;
    Corner from;
    Corner to;          // linear only
    qreal startRadius;  // radial only
    qreal endRadius;    // radial only
    QVector<QColor> stops;
};

struct AuraLayer {
    QVector<AuraGradient> gradients; // drawn in order, back to front; empty for swiss
    int animationMs = 0;             // the ease-in-out that follows a new aura colour; 0 for none
};

AuraLayer auraLayer(VisualVibe vibe, const QColor& auraColor, ColorScheme scheme);

class AmbientAuraBackdrop : public QWidget {
    Q_OBJECT

public:
    AmbientAuraBackdrop(VisualVibe vibe, QColor auraColor, QWidget* parent = nullptr);

    void setVibe(VisualVibe vibe);
    void setAuraColor(const QColor& color);

    // The layer drawn now, and whether it is on its way to a new one.
    const AuraLayer& displayedLayer() const { return m_shown; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Changes made in one turn of the event loop are one update: the aura colour and the
    // scheme changing together animate together.
    void scheduleReconcile();
    void reconcile();

    VisualVibe m_vibe;
    QColor m_auraColor;
    QColor m_reconciledAura;
    bool m_pending = false;
    AuraLayer m_from;
    AuraLayer m_target;
    AuraLayer m_shown;
    QVariantAnimation* m_animation;
};

} // namespace tessary
