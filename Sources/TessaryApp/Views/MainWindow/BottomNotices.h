// The floating capsules at the bottom centre of the main window: the notice banner (the view
// model's current success or error message, with undo for the last delete) and the undo-send
// toast (the send waiting out its delay). One slot shows at most one of them, the toast first.
#pragma once

#include "ViewModels/ViewModelRecords.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace tessary {

class MessageActions;
class PresentationArea;
class SendingArea;
class SpringMotion;

// A text on a filled capsule, used for the undo buttons.
class CapsuleTextButton : public QAbstractButton {
    Q_OBJECT

public:
    CapsuleTextButton(QFont font, QColor textColor, std::optional<QColor> fill, QMarginsF padding,
                      QWidget* parent = nullptr);
    void setFill(std::optional<QColor> fill);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    QColor m_textColor;
    std::optional<QColor> m_fill; // none: the palette's accent
    QMarginsF m_padding;
};

// A borderless symbol button (the close crosses).
class SymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    SymbolButton(std::string systemName, qreal textSize, QWidget* parent = nullptr);
    void setSymbol(std::string systemName, std::optional<QColor> color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_systemName;
    qreal m_textSize;
    std::optional<QColor> m_color; // none: the secondary label colour
};

// The capsule shared by both notices: translucent fill, a one-point border inside its edge.
class NoticeCapsule : public QWidget {
    Q_OBJECT

public:
    enum class Kind { banner, toast };
    // Room around the capsule for its shadow, inside the widget.
    static constexpr int kShadowMargin = 22;

    NoticeCapsule(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    // The capsule itself, in the parent's coordinates.
    QRect capsuleGeometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
};

class NoticeBannerView : public NoticeCapsule {
    Q_OBJECT

public:
    // Dismisses `presentation`'s banner; its undo button undoes through `actions`.
    NoticeBannerView(PresentationArea& presentation, MessageActions& actions, QWidget* parent = nullptr);
    void show(const BannerNotice& notice);

    QLabel* messageLabel() const { return m_message; }
    CapsuleTextButton* undoButton() const { return m_undo; }
    SymbolButton* closeButton() const { return m_close; }
    bool isError() const { return m_isError; }

private:
    PresentationArea& m_presentation;
    MessageActions& m_actions;
    SymbolButton* m_icon;
    QLabel* m_message;
    CapsuleTextButton* m_undo;
    SymbolButton* m_close;
    bool m_isError = false;
};

class UndoSendToastView : public NoticeCapsule {
    Q_OBJECT

public:
    UndoSendToastView(SendingArea& sending, QWidget* parent = nullptr);
    void show(const PendingScheduledSend& send);

    QLabel* textLabel() const { return m_text; }
    QAbstractButton* sendNowButton() const { return m_sendNow; }
    CapsuleTextButton* undoButton() const { return m_undo; }

    // The toast's text for a pending send in the language in effect.
    static QString text(const PendingScheduledSend& send);

private:
    SendingArea& m_sending;
    QLabel* m_text;
    QAbstractButton* m_sendNow;
    CapsuleTextButton* m_undo;
};

// The bottom slot: keeps the right capsule shown, 18 points above the bottom edge of its parent,
// sliding in from that edge.
class BottomNoticeSlot : public QObject {
    Q_OBJECT

public:
    static constexpr int kBottomDistance = 18;

    // Shows `sending`'s undo-send toast before `presentation`'s banner.
    BottomNoticeSlot(PresentationArea& presentation, SendingArea& sending, MessageActions& actions, QWidget* host);

    NoticeBannerView* banner() const { return m_banner; }
    UndoSendToastView* toast() const { return m_toast; }
    // The capsule shown now, or null.
    NoticeCapsule* shown() const;

    void refresh();
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PresentationArea& m_presentation;
    SendingArea& m_sending;
    QWidget* m_host;
    NoticeBannerView* m_banner;
    UndoSendToastView* m_toast;
    NoticeCapsule* m_current = nullptr;
    std::optional<Uuid> m_currentId;
    SpringMotion* m_motion; // 0 = resting in place, 1 = below the bottom edge
};

} // namespace tessary
