// One line of the correspondence drawer: a message of the conversation or of the mail exchanged
// with the sender, with its read state, direction, sender, subject, snippet and date. A click opens
// it in the reader; on hover a second button opens it in a standalone window.
#pragma once

#include "Models/MailMessage.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace tessary {

class CorrespondenceHistoryRow;
class ShapeButton;

// The row's main button: paints the whole line and is read out as one element.
class CorrespondenceHistoryRowButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CorrespondenceHistoryRowButton(CorrespondenceHistoryRow& row);
    const CorrespondenceHistoryRow& row() const { return m_row; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CorrespondenceHistoryRow& m_row;
};

class CorrespondenceHistoryRow : public QWidget {
    Q_OBJECT

public:
    CorrespondenceHistoryRow(MailMessage item, bool isCurrent, bool isSearchHit, QString searchQuery,
                             QColor accentColor, std::function<void()> onSelect,
                             std::function<void()> onOpenInNewWindow, QWidget* parent = nullptr);

    const MailMessage& item() const { return m_item; }
    // Another search: the hit mark and the marked words change, the rest of the row stays.
    void setSearch(bool isSearchHit, QString searchQuery);
    bool isCurrent() const { return m_isCurrent; }
    bool isSearchHit() const { return m_isSearchHit; }
    const QString& searchQuery() const { return m_searchQuery; }
    QColor accentColor() const { return m_accentColor; }
    bool isHovered() const { return m_isHovered; }
    bool isSent() const;

    // The texts of the line in the language in effect.
    QString senderName() const;
    QString directionBadgeText() const;
    QString hitMarkText() const;
    // The snippet as shown after its dash; empty when the message has none.
    QString snippetText() const { return m_snippet; }
    QString dateText() const;
    // The spoken description: direction, sender, date, subject, then hit and current marks.
    QString accessibleSummary() const;

    QAbstractButton* mainButton() const;
    // Present only while hovered on a row that is not the current one.
    QAbstractButton* windowButton() const;
    bool isWindowButtonShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    MailMessage m_item;
    bool m_isCurrent;
    bool m_isSearchHit;
    QString m_searchQuery;
    QColor m_accentColor;
    QString m_snippet;
    std::function<void()> m_onSelect;
    std::function<void()> m_onOpenInNewWindow;
    bool m_isHovered = false;
    CorrespondenceHistoryRowButton* m_main;
    QWidget* m_windowSlot;
    ShapeButton* m_window;
};

} // namespace tessary
