// A capsule for one smart highlight of a message (a code, a tracking, ticket or receipt number,
// an amount). A click copies the value and the capsule turns green for a moment; the full pill
// for numbers also offers a search of all correspondence mentioning the value.
#pragma once

#include "Content/SmartContentExtractor.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QVariantAnimation;

namespace tessary {

class AnimatedFlag;

class SmartHighlightPill : public QWidget {
    Q_OBJECT

public:
    using SearchHandler = std::function<void(const QString& value)>;
    using CopyHandler = std::function<void(const QString& value, const QString& label)>;

    SmartHighlightPill(SmartHighlight highlight, bool compact, SearchHandler onSearchCorrespondence,
                       CopyHandler onCopy, QWidget* parent = nullptr);

    static QColor accentColor(SmartHighlightKind kind);
    static const char* symbolName(SmartHighlightKind kind);

    bool showsSearch() const;
    bool didCopy() const { return m_didCopy; }
    bool isHovered() const;

    QAbstractButton* copyButton() const { return m_copyButton; }
    QAbstractButton* searchButton() const { return m_searchButton; }

    // What the copy button shows now: its symbol name and its text.
    const char* copySymbol() const;
    QString copyText() const;
    bool showsCopyGlyph() const;
    QColor capsuleFill() const;

    // Look and feel details the parts of the pill share.
    bool isCompact() const { return m_compact; }
    qreal copiedProgress() const { return m_copiedProgress; }
    qreal hoverProgress() const;
    QColor contentColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void copy();

    SmartHighlight m_highlight;
    bool m_compact;
    SearchHandler m_onSearch;
    CopyHandler m_onCopy;
    bool m_didCopy = false;
    qreal m_copiedProgress = 0;
    AnimatedFlag* m_hover;
    QVariantAnimation* m_copyAnimation;
    QAbstractButton* m_copyButton;
    QAbstractButton* m_searchButton = nullptr;
};

} // namespace tessary
