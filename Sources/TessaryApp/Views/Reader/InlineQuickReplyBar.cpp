/*
 * Lets the user answer the shown message from a small bar, without opening the compose window. The
 * context's refresh drives it: a new message id loads that message's kept draft and its account,
 * and edits flow back into the reader area's drafts. Sending builds an OutgoingMessage from the
 * compose window's reply context and awaits the scheduled send; success drops the draft, failure
 * keeps it. The field frame, send button and sender capsule share one tint, handed out by
 * applyTint() and animated when another account is chosen.
 */
#include "Views/Reader/InlineQuickReplyBar.h"

#include "Localization/L10n.h"
#include "MIME/QuotedEmailHTMLBuilder.h"
#include "Platform/Text.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/SubtleIconButton.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderContext.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

constexpr int kHorizontalPadding = 20;
constexpr int kVerticalPadding = 10;
constexpr int kRowSpacing = 7;
constexpr int kFirstRowSpacing = 9;
constexpr int kSecondRowSpacing = 6;

constexpr qreal kFieldTextSize = 13.5;
constexpr int kFieldPaddingH = 12;
constexpr int kFieldPaddingV = 8;
constexpr qreal kFieldRadius = 9;
constexpr int kFieldMinLines = 1;
constexpr int kFieldMaxLines = 4;
constexpr double kFocusedBorderOpacity = 0.60;
constexpr qreal kFocusedBorderWidth = 1.5;

constexpr qreal kPopOutSize = 28;

constexpr qreal kSendSymbolSize = 11;
constexpr qreal kSendTextSize = 12;
constexpr qreal kSendSpacing = 4;
constexpr qreal kSendPaddingH = 11;
constexpr qreal kSendPaddingV = 6;
constexpr qreal kSendRadius = 6;
// While sending, this stands in for the width of symbol, gap and title together.
constexpr qreal kSendingIndicatorWidth = 48;
constexpr qreal kSpinnerSide = 12;
// With 30 degrees a step, a full turn takes 12 steps, or 960 ms.
constexpr int kSpinnerStepMs = 80;
constexpr double kDisabledFillOpacity = 0.38;

constexpr qreal kDotSide = 6.5;
constexpr qreal kSenderSpacing = 5;
constexpr qreal kSenderTextSize = 11;
constexpr qreal kChevronSize = 8.5;
constexpr qreal kSenderPaddingH = 8;
constexpr qreal kSenderPaddingV = 2.5;
constexpr double kSenderFillOpacity = 0.09;

constexpr qreal kHintsTextSize = 10.5;

constexpr int kAccountChangeMs = 200;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The bar's fixed texts; Command chords are written as this desktop's Ctrl chords.
QString placeholderText(const QString& name) {
    return L10n::shared().t(QStringLiteral("快速回复 %1…（Ctrl+Shift+E 聚焦 · Ctrl+↩ 发送）"), name);
}
QString popOutHelp() {
    return L10n::shared().t(QStringLiteral("携带当前输入内容，在完整写信窗口中回复"));
}
QString sendTitle() {
    return L10n::shared().t(QStringLiteral("发送"));
}
QString senderLabelText(const QString& name) {
    return L10n::shared().t(QStringLiteral("发件身份：%1"), name);
}
QString noAccountName() {
    return L10n::shared().t(QStringLiteral("默认邮箱"));
}
QString hintsText() {
    return L10n::shared().t(QStringLiteral("Ctrl+↩ 发送 · E 归档 · Ctrl+\\ 专注阅读"));
}

// A missing or empty name falls back to the address, so the placeholder always has something to
// show from the message. A name made of spaces counts as a name.
QString senderName(const MailMessage& message) {
    return qs(message.from.name && !message.from.name->empty() ? *message.from.name : message.from.address);
}

// Trims in the same way as sendNow(), so the send button is enabled for exactly the texts that
// sendNow() accepts.
bool isBlank(const QString& text) { return text::trimmed(text.toStdString()).empty(); }

} // namespace

// The text field's rounded surface: the paper colour, and a border in the account colour while
// the field has the focus. It grows with the text from one to four lines.
class QuickReplyFieldFrame : public QWidget {
public:
    explicit QuickReplyFieldFrame(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kFieldPaddingH, kFieldPaddingV, kFieldPaddingH, kFieldPaddingV);
        m_field = new QPlainTextEdit(this);
        m_field->setObjectName(QStringLiteral("quickReplyField"));
        m_field->setFrameShape(QFrame::NoFrame);
        m_field->setFont(systemFont(kFieldTextSize));
        // Tab moves on to the next control instead of being typed, so the bar can be left by
        // keyboard.
        m_field->setTabChangesFocus(true);
        m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Without the document's own margin the frame's padding is the only inset, and fitHeight()
        // can count in whole lines.
        m_field->document()->setDocumentMargin(0);
        m_field->viewport()->setAutoFillBackground(false);
        m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
        // The frame paints the focus border but the field receives the focus events, so the frame
        // has to watch them to know when to repaint.
        m_field->installEventFilter(this);
        layout->addWidget(m_field);
        connect(m_field, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
        // The height is not negotiable for the layout, because fitHeight() sets it from the text.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fitHeight();
    }

    QPlainTextEdit* field() const { return m_field; }
    void setTint(const QColor& tint) {
        if (tint == m_tint) return;
        m_tint = tint;
        update();
    }
    // The lines the field shows now (wrapped lines, at most four; more scroll).
    int visibleLines() const {
        // A block is a paragraph and its line count includes wrapping. A count below one, as
        // before the block has been laid out, is taken as one. Three paragraphs counting 2, 0 and
        // 3 give 2 + 1 + 3 = 6, which is cut to 4.
        int lines = 0;
        for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.lineCount());
        return std::clamp(lines, kFieldMinLines, kFieldMaxLines);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // A new width wraps the text again once the document has been laid out for it.
        QTimer::singleShot(0, this, [this] { fitHeight(); });
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const bool focused = m_field->hasFocus();
        paintRoundedRect(painter, QRectF(rect()), kFieldRadius, VelinTheme::paperSurface.resolve(pal),
                         focused ? withOpacity(m_tint, kFocusedBorderOpacity) : VelinTheme::hairline.resolve(pal),
                         focused ? kFocusedBorderWidth : 1.0);
    }

private:
    // Sets the field's height from its lines and the frame's from the field's. Two lines with a
    // spacing of 18 give 2 * 18 + 2 = 38 for the field, whose frame width is 0, and 38 + 16 = 54
    // for the frame.
    void fitHeight() {
        const int lineHeight = QFontMetrics(m_field->font()).lineSpacing();
        const int fieldHeight = visibleLines() * lineHeight + 2 * m_field->frameWidth() + 2;
        // The comparison ends a loop: a new height causes a resize event, which schedules
        // fitHeight() again, and that second run finds nothing to change.
        if (m_field->height() != fieldHeight || height() != fieldHeight + 2 * kFieldPaddingV) {
            m_field->setFixedHeight(fieldHeight);
            setFixedHeight(fieldHeight + 2 * kFieldPaddingV);
        }
        // Past four lines the field no longer grows and has no scroll bar, so the view has to
        // follow the cursor.
        m_field->ensureCursorVisible();
    }

    QPlainTextEdit* m_field;
    // Invalid until the bar hands out its first tint.
    QColor m_tint;
};

// The send button: the paper plane and the word on the account colour, or a small spinning
// indicator while the send is awaited.
class QuickReplySendButton : public QAbstractButton {
public:
    explicit QuickReplySendButton(QWidget* parent) : QAbstractButton(parent), m_spin(new QTimer(this)) {
        setObjectName(QStringLiteral("quickReplySendButton"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        SpringPressButtonStyle::apply(this, 0.96);
        m_spin->setInterval(kSpinnerStepMs);
        connect(m_spin, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

    void setTint(const QColor& tint) {
        if (tint == m_tint) return;
        m_tint = tint;
        update();
    }
    // Repeating the current state returns early and leaves the timer alone. The width differs
    // between the two states, so the layout has to be told as well as the painting. Enabling is
    // not done here but in the bar's updateControls().
    void setSending(bool sending) {
        if (sending == m_sending) return;
        m_sending = sending;
        if (sending) m_spin->start();
        else m_spin->stop();
        updateGeometry();
        update();
    }
    bool isSending() const { return m_sending; }
    // Kept apart from the button's text, which would replace the shortcut with a mnemonic.
    void setTitle(const QString& title) {
        if (title == m_title) return;
        m_title = title;
        setAccessibleName(title);
        updateGeometry();
        update();
    }
    // The faint fill marks the disabled state, and that includes sending, since the bar disables
    // the button for that time.
    QColor fillColor() const { return isEnabled() ? m_tint : withOpacity(m_tint, kDisabledFillOpacity); }

    // For a title 24 wide the idle button needs 14 for the symbol, 4 for the gap, 24 and twice 11
    // of padding, 64 in all. While sending it is 48 + 22 = 70. paintEvent() measures with the same
    // figures, so the two have to change together.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        const qreal content = m_sending ? kSendingIndicatorWidth
                                        : std::ceil(kSendSymbolSize * 1.25) + kSendSpacing + metrics.horizontalAdvance(m_title);
        const qreal height = std::max(metrics.height(), kSendSymbolSize * 1.25);
        return QSizeF(std::ceil(content + 2 * kSendPaddingH), std::ceil(height + 2 * kSendPaddingV)).toSize();
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = fillColor();
        if (m_hovered && isEnabled()) fill = mix(fill, QColor(Qt::white), 0.08);
        paintRoundedRect(painter, QRectF(rect()), kSendRadius, fill);
        const QColor ink = isEnabled() ? QColor(Qt::white) : withOpacity(QColor(Qt::white), 0.7);
        const QRectF content = QRectF(rect()).adjusted(kSendPaddingH, kSendPaddingV, -kSendPaddingH, -kSendPaddingV);
        if (m_sending) {
            const QRectF spinner(content.center().x() - kSpinnerSide / 2, content.center().y() - kSpinnerSide / 2,
                                 kSpinnerSide, kSpinnerSide);
            QPen pen(QColor(Qt::white), 1.6);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // QPainter counts angles in sixteenths of a degree and anticlockwise, so the negated
            // angle turns the arc clockwise. It spans 270 degrees and leaves a quarter open, which
            // makes the turning visible.
            painter.drawArc(spinner, -m_angle * 16, 270 * 16);
            return;
        }
        const QFontMetricsF metrics(font());
        const qreal symbolWidth = std::ceil(kSendSymbolSize * 1.25);
        const qreal textWidth = metrics.horizontalAdvance(m_title);
        // Symbol, gap and title are centred as one group, so surplus width is split evenly between
        // the two sides.
        qreal x = content.center().x() - (symbolWidth + kSendSpacing + textWidth) / 2;
        SystemSymbol::draw(painter, QRectF(x, content.top(), symbolWidth, content.height()), "paperplane.fill",
                           kSendSymbolSize, ink);
        x += symbolWidth + kSendSpacing;
        painter.setFont(font());
        painter.setPen(ink);
        painter.drawText(QRectF(x, content.top(), textWidth + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         m_title);
    }
    void enterEvent(QEnterEvent* event) override {
        m_hovered = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        m_hovered = false;
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QTimer* m_spin;
    QString m_title;
    QColor m_tint;
    bool m_sending = false;
    bool m_hovered = false;
    // The spinner's angle in degrees, from 0 to 330. It is kept when sending ends, so the next
    // send goes on from there.
    int m_angle = 0;
};

// The sender menu's capsule: a dot in the account colour, "From: <account>" and the up-down
// chevron. A click opens the menu of accounts above or below it.
class QuickReplySenderButton : public QAbstractButton {
public:
    explicit QuickReplySenderButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("quickReplySenderButton"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFont(systemFont(kSenderTextSize, QFont::Medium));
    }

    void setTint(const QColor& tint) {
        if (tint == m_tint) return;
        m_tint = tint;
        update();
    }
    QColor tint() const { return m_tint; }
    // Not the button's text: an ampersand in an account name must not become a mnemonic.
    void setLabel(const QString& label) {
        if (label == m_label) return;
        m_label = label;
        setAccessibleName(label);
        updateGeometry();
        update();
    }
    const QString& label() const { return m_label; }

    // A label 100 wide gives 6.5 + 5 + 100 + 5 + 11 = 127.5, and with 8 of padding on both sides
    // 143.5, rounded up to 144. The height follows the tallest of text, dot and chevron.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        const qreal chevron = std::ceil(kChevronSize * 1.25);
        const qreal width = kDotSide + kSenderSpacing + metrics.horizontalAdvance(m_label) + kSenderSpacing + chevron;
        const qreal height = std::max({metrics.height(), kDotSide, chevron});
        return QSizeF(std::ceil(width + 2 * kSenderPaddingH), std::ceil(height + 2 * kSenderPaddingV)).toSize();
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        paintCapsule(painter, QRectF(rect()), withOpacity(m_tint, kSenderFillOpacity));
        const QRectF content = QRectF(rect()).adjusted(kSenderPaddingH, kSenderPaddingV, -kSenderPaddingH, -kSenderPaddingV);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        painter.drawEllipse(QRectF(content.left(), content.center().y() - kDotSide / 2, kDotSide, kDotSide));
        const QFontMetricsF metrics(font());
        // Dot, text and chevron are laid from left to right by the sums sizeHint() uses, so the
        // chevron ends at the right padding.
        const qreal textLeft = content.left() + kDotSide + kSenderSpacing;
        const qreal textWidth = metrics.horizontalAdvance(m_label);
        painter.setFont(font());
        painter.setPen(secondaryLabel(pal));
        painter.drawText(QRectF(textLeft, content.top(), textWidth + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         m_label);
        const qreal chevron = std::ceil(kChevronSize * 1.25);
        SystemSymbol::draw(painter, QRectF(textLeft + textWidth + kSenderSpacing, content.top(), chevron, content.height()),
                           "chevron.up.chevron.down", kChevronSize, tertiaryLabel(pal));
    }

private:
    QColor m_tint;
    QString m_label;
};

InlineQuickReplyBar::InlineQuickReplyBar(ReaderContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    setObjectName(QStringLiteral("quickReplyBar"));
    // The bar fills its own background in paintEvent(), so no style sheet background is wanted.
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    column->setSpacing(kRowSpacing);

    auto* first = new QHBoxLayout();
    first->setSpacing(kFirstRowSpacing);
    m_frame = new QuickReplyFieldFrame(this);
    m_field = m_frame->field();
    first->addWidget(m_frame, 1, Qt::AlignVCenter);
    // Has to be set before makePopOutButton(), which adds its button to this row. The call stands
    // between the frame and the send button because that is where the button belongs.
    m_firstRow = first;
    makePopOutButton();
    m_send = new QuickReplySendButton(this);
    m_send->setFont(systemFont(kSendTextSize, QFont::DemiBold));
    // The shortcut clicks the button and so obeys its enabled state: with an empty field or during
    // a send the chord sends nothing.
    m_send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    first->addWidget(m_send, 0, Qt::AlignVCenter);
    column->addLayout(first);

    auto* second = new QHBoxLayout();
    second->setSpacing(kSecondRowSpacing);
    m_sender = new QuickReplySenderButton(this);
    m_senderMenu = new QMenu(this);
    m_senderMenu->setObjectName(QStringLiteral("quickReplySenderMenu"));
    second->addWidget(m_sender, 0, Qt::AlignVCenter);
    second->addStretch(1);
    m_hints = new QLabel(this);
    m_hints->setObjectName(QStringLiteral("quickReplyHints"));
    m_hints->setTextFormat(Qt::PlainText);
    m_hints->setFont(systemFont(kHintsTextSize));
    second->addWidget(m_hints, 0, Qt::AlignVCenter);
    column->addLayout(second);

    // Connected after the field exists but before the first refresh(), whose loading of a draft
    // already reports a text change.
    connect(m_field, &QPlainTextEdit::textChanged, this, &InlineQuickReplyBar::onTextChanged);
    m_tintAnimation = new QVariantAnimation(this);
    m_tintAnimation->setDuration(kAccountChangeMs);
    m_tintAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_tintAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        applyTint(value.value<QColor>());
    });
    // The steps are 8-bit interpolations: the last one lands on the account colour itself.
    connect(m_tintAnimation, &QVariantAnimation::finished, this, [this] { applyTint(accountColor()); });
    // The returned task is not kept. The send goes on by itself, and sendNow() guards against the
    // bar disappearing meanwhile.
    connect(m_send, &QAbstractButton::clicked, this, [this] { sendNow(); });
    connect(m_sender, &QAbstractButton::clicked, this, [this] {
        // Built at the click, so the menu lists the accounts as they are at that moment.
        rebuildSenderMenu();
        const QSize menuSize = m_senderMenu->sizeHint();
        // Upwards from the foot of the window, downwards where there is no room above.
        QPoint at = m_sender->mapToGlobal(QPoint(0, -menuSize.height()));
        // With the capsule at screen height 300 and a menu 120 tall, the menu starts at 180. With
        // the capsule at 80 it would start at -40, so it opens below instead.
        if (at.y() < 0) at = m_sender->mapToGlobal(QPoint(0, m_sender->height()));
        m_senderMenu->popup(at);
    });
    connect(&context, &ReaderContext::refreshed, this, &InlineQuickReplyBar::refresh);
    connect(&context.navigation(), &Navigation::focusQuickReplyTriggered, this, &InlineQuickReplyBar::onFocusCommand);
    // A change of language renews the wording alone; the message, its draft and the chosen account
    // stay as they are.
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &InlineQuickReplyBar::updateTexts);
    hide();
    refresh();
}

// Uses nothing of the bar's state, so the result depends on the arguments alone. The one recipient
// is the message's sender.
OutgoingMessage InlineQuickReplyBar::makeQuickReply(const Windows& windows, const MailMessage& message,
                                                    const std::string& text, const Uuid& fromAccountId) {
    // The compose window's reply carries the same subject, quotes and threading headers.
    const ComposeContext reply = windows.replyContext(message, false, QString());
    // Quotes and references that the context does not have become empty strings, so the message is
    // built all the same.
    const std::string quoteBlock = reply.quotedBlockHTML.value_or(QString()).toStdString();
    const std::string plainQuote = reply.quotedPlainTextFallback.value_or(QString()).toStdString();
    return OutgoingMessage{.fromAccountId = fromAccountId,
                           .to = {message.from},
                           .subject = reply.initialSubject.toStdString(),
                           .textBody = text + "\n\n" + plainQuote,
                           .htmlBody = QuotedEmailHTMLBuilder::composeFullHTML(std::nullopt, text, quoteBlock),
                           .inReplyTo = reply.inReplyTo,
                           .references = reply.references.value_or(std::string()),
                           .attachments = reply.quotedInlineAttachments,
                           .priority = MailPriority::normal};
}

// The chosen id is looked up afresh on every call. If its account no longer exists, the account
// from the analysis takes over, and without one the result is empty and callers use their own
// fallback.
std::optional<MailAccount> InlineQuickReplyBar::activeReplyAccount() const {
    if (m_replyFromAccountId)
        if (std::optional<MailAccount> chosen =
                m_context.accounts().account(*m_replyFromAccountId))
            return chosen;
    const ReaderAnalysis* analysis = m_context.analysis();
    return analysis ? analysis->account : std::nullopt;
}

QColor InlineQuickReplyBar::accountColor() const {
    const std::optional<MailAccount> active = activeReplyAccount();
    return swiftUIColor(active ? active->color : AccountColor::blue);
}

// The symbol's tint is fixed when the button is made: a new scheme gets a new button.
void InlineQuickReplyBar::makePopOutButton() {
    auto* button = new SubtleIconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), secondaryLabel(palette()),
                                        std::nullopt, false, kPopOutSize, popOutHelp(), this);
    button->setObjectName(QStringLiteral("quickReplyPopOutButton"));
    // The message is read at the click and not when the button is made, so a button that outlives
    // a change of message opens the reply for the one now shown.
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (const ReaderAnalysis* analysis = m_context.analysis())
            m_context.windows().openReply(analysis->message, false, m_field->toPlainText());
    });
    if (m_popOut) {
        // replaceWidget() hands back the old layout item, which the caller then owns, hence the
        // delete. The old button itself is not part of it: it is hidden at once and destroyed
        // later from the event loop.
        delete m_firstRow->replaceWidget(m_popOut, button);
        m_popOut->hide();
        m_popOut->deleteLater();
    } else {
        m_firstRow->addWidget(button, 0, Qt::AlignVCenter);
    }
    m_popOut = button;
}

QAbstractButton* InlineQuickReplyBar::sendButton() const { return m_send; }
QAbstractButton* InlineQuickReplyBar::senderButton() const { return m_sender; }
QString InlineQuickReplyBar::senderLabel() const { return m_sender->label(); }

void InlineQuickReplyBar::refresh() {
    const ReaderAnalysis* analysis = m_context.analysis();
    if (!analysis) {
        // Leaving the message layout: the next message shown starts the bar afresh.
        m_messageId.reset();
        setVisible(false);
        return;
    }
    // A refresh for the message already shown leaves the field alone; otherwise each refresh would
    // reset the cursor and the chosen sender account.
    if (m_messageId != analysis->message.id) showMessage(analysis->message);
    setVisible(true);
    // Runs after showMessage(), because the sender label and the tint depend on the account set
    // there.
    updateTexts();
    updateControls();
    update();
}

void InlineQuickReplyBar::showMessage(const MailMessage& message) {
    // True only when the bar moves straight from one message to another. After refresh() has reset
    // the id, or at the very first message, the field's focus is left as it is.
    const bool changed = m_messageId.has_value();
    m_messageId = message.id;
    // A sender chosen for the previous message does not carry over; the reply starts from the
    // account the message belongs to.
    m_replyFromAccountId = message.accountId;
    const TextByMessageId& drafts = m_context.reader().quickReplyDrafts();
    const auto draft = drafts.find(message.id);
    // Setting the text emits textChanged. The flag keeps onTextChanged() from storing the loaded
    // text as if it had been typed, while the controls are still updated.
    m_loadingText = true;
    m_field->setPlainText(draft == drafts.end() ? QString() : draft->second);
    m_loadingText = false;
    // Setting the text puts the cursor at the start; a draft is continued at its end.
    m_field->moveCursor(QTextCursor::End);
    if (changed) m_field->clearFocus();
}

// The controls are updated before the guard, because a loaded draft has to enable the send button
// just as typing does. Clearing the field after a send also comes through here and passes on an
// empty text.
void InlineQuickReplyBar::onTextChanged() {
    updateControls();
    if (m_loadingText || !m_messageId) return;
    m_context.reader().keepQuickReplyDraft(*m_messageId, m_field->toPlainText());
}

void InlineQuickReplyBar::onFocusCommand() {
    // Only the bar of the window in front takes the focus.
    if (!m_context.analysis() || !m_context.isInKeyWindow()) return;
    m_field->setFocus(Qt::ShortcutFocusReason);
}

void InlineQuickReplyBar::chooseAccount(const Uuid& id) {
    // Taken before anything else, because updateControls() below already applies the new account's
    // colour. During a running change this is the colour in between, so a second choice goes on
    // smoothly from what is seen.
    const QColor from = m_shownTint;
    m_replyFromAccountId = id;
    updateTexts();
    updateControls();
    // The field border, the send button and the sender label ease into the new account colour.
    const QColor to = accountColor();
    if (from.isValid() && from != to) {
        m_tintAnimation->stop();
        m_tintAnimation->setStartValue(from);
        m_tintAnimation->setEndValue(to);
        m_tintAnimation->start();
        // Puts the old colour back, undoing what updateControls() applied. All of this happens
        // before the next repaint, so the new colour does not flash up first.
        applyTint(from);
    }
}

// Compares a signature of the accounts, the active account and the colour scheme with that of the
// last build, and keeps the existing actions when nothing has changed.
void InlineQuickReplyBar::rebuildSenderMenu() {
    const std::optional<MailAccount> active = activeReplyAccount();
    QStringList items;
    for (const MailAccount& account : m_context.accounts().accounts()) {
        const QString label = m_context.accounts().disambiguatedLabel(account);
        const QString address = qs(account.emailAddress);
        // An account labelled with its own address, in whatever letter case, is shown by the
        // address alone instead of twice. Another one labelled Work is shown as Work followed by
        // the address in angle brackets.
        const QString text = label.compare(address, Qt::CaseInsensitive) == 0
                                 ? address
                                 : label + QStringLiteral(" <") + address + QStringLiteral(">");
        items << qs(account.id.string()) + QLatin1Char('\t') + text;
    }
    // The active account and the scheme are included because they decide which entry has the
    // checkmark and in which colour it is drawn.
    const QString signature = items.join(QLatin1Char('\n')) + QStringLiteral("\n*") +
                              (active ? qs(active->id.string()) : QString()) +
                              QString::number(int(colorScheme(palette())));
    if (signature == m_menuSignature) return;
    m_menuSignature = signature;
    m_senderMenu->clear();
    const std::vector<MailAccount>& accounts = m_context.accounts().accounts();
    for (std::size_t n = 0; n < accounts.size(); ++n) {
        const Uuid id = accounts[n].id;
        // The items were made from the same list in the same order, so the index fits both.
        // Everything after the first tab is the visible text; the id before it serves only the
        // signature.
        QAction* action = m_senderMenu->addAction(actionText(items[qsizetype(n)].section(QLatin1Char('\t'), 1)));
        action->setData(qs(id.string()));
        if (active && active->id == id) action->setIcon(SystemSymbol::icon("checkmark", primaryColor(palette())));
        // The id is captured by value, since the action lives on after the loop and may outlive
        // the account list.
        connect(action, &QAction::triggered, this, [this, id] { chooseAccount(id); });
    }
}

void InlineQuickReplyBar::updateTexts() {
    const ReaderAnalysis* analysis = m_context.analysis();
    // Without a message there is no name to put in the placeholder. The bar is hidden then, and
    // refresh() calls this again before the next message is used.
    if (!analysis) return;
    const QString placeholder = placeholderText(senderName(analysis->message));
    if (m_field->placeholderText() != placeholder) m_field->setPlaceholderText(placeholder);
    m_send->setTitle(sendTitle());
    m_popOut->setToolTip(popOutHelp());
    m_popOut->setAccessibleName(popOutHelp());
    const std::optional<MailAccount> active = activeReplyAccount();
    m_sender->setLabel(senderLabelText(
        active ? m_context.accounts().disambiguatedLabel(*active) : noAccountName()));
    m_hints->setText(hintsText());
    // An explicit colour in a child's palette does not follow the scheme, so the hints are
    // coloured again on each run, and changeEvent() calls this method for a new palette.
    QPalette pal = m_hints->palette();
    pal.setColor(QPalette::WindowText, tertiaryLabel(palette()));
    m_hints->setPalette(pal);
    // The field's own colours follow the scheme: its text and a placeholder that stays legible on
    // the paper surface of either scheme.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Text, primaryColor(palette()));
    fieldPalette.setColor(QPalette::PlaceholderText, tertiaryLabel(palette()));
    m_field->setPalette(fieldPalette);
}

void InlineQuickReplyBar::updateControls() {
    // A running change towards the right colour is left to finish, so typing during those 200 ms
    // does not cut it short. If the account has changed in the meantime, the animation is stopped
    // and the colour set directly, because a stopped animation does not report that it finished.
    if (m_tintAnimation->state() != QAbstractAnimation::Running) applyTint(accountColor());
    else if (m_tintAnimation->endValue().value<QColor>() != accountColor()) {
        m_tintAnimation->stop();
        applyTint(accountColor());
    }
    // Decides alone whether the button is enabled, so it has to run after each change of the text
    // or of the sending state.
    m_send->setEnabled(!m_isSending && !isBlank(m_field->toPlainText()));
}

void InlineQuickReplyBar::applyTint(const QColor& tint) {
    // Remembers what is on screen, which during an animation differs from accountColor().
    // chooseAccount() starts its change from here.
    m_shownTint = tint;
    m_frame->setTint(tint);
    m_send->setTint(tint);
    m_sender->setTint(tint);
}

void InlineQuickReplyBar::setSending(bool sending) {
    // The flag belongs to the bar and not to a message: moving to another message during a send
    // does not allow a second send beside the first.
    m_isSending = sending;
    m_send->setSending(sending);
    updateControls();
}

QCoro::Task<> InlineQuickReplyBar::sendNow() {
    const ReaderAnalysis* analysis = m_context.analysis();
    if (!analysis || m_isSending) co_return;
    // The text is kept untrimmed for the comparisons after the wait, while the trimmed one is
    // sent. For a field holding a space, Ok and a line break, the reply says Ok.
    const QString typed = m_field->toPlainText();
    const std::string text = text::trimmed(typed.toStdString());
    if (text.empty()) co_return;
    // A copy, because the analysis can be replaced during the wait, and the steps after it have to
    // refer to the message that was answered.
    const MailMessage message = analysis->message;
    const std::optional<MailAccount> active = activeReplyAccount();
    // With no active account the reply goes out under the id of the account stored in the message.
    OutgoingMessage reply = makeQuickReply(m_context.windows(), message, text, active ? active->id : message.accountId);
    // Set before the wait begins, so a second click or chord during it is turned away by the check
    // at the top.
    setSending(true);

    // The window can be closed during the wait, so the bar, the banners and the drafts are reached
    // through guarded pointers afterwards and not through this object's members.
    QPointer<InlineQuickReplyBar> self(this);
    QPointer<PresentationArea> presentation(&m_context.presentation());
    QPointer<ReaderArea> reader(&m_context.reader());
    SendingArea& sending = m_context.sending();
    std::optional<std::string> noDraft;
    std::optional<QString> failure;
    try {
        co_await sending.scheduleSendWithUndo(reply, noDraft);
    } catch (const std::exception& error) {
        // The failure is only noted here and handled below, where it is first checked that the
        // banner's and the draft's owners still exist.
        failure = QString::fromUtf8(error.what());
    }
    if (!presentation || !reader) co_return;
    if (failure) {
        // The text and its draft stay for another try.
        presentation->showBanner(L10n::shared().t(QStringLiteral("快速回复失败：%1"), *failure), true);
        if (self) self->setSending(false);
        co_return;
    }
    // Text typed while the send was awaited is kept, and no other message's draft is touched.
    reader->dropSentQuickReplyDraft(message.id, typed);
    if (!self) co_return;
    // The field is cleared only if it still shows the answered message with the very text that was
    // sent. If Ok was sent and the user has since typed on to Ok, thanks, the longer text stays.
    if (self->m_messageId == message.id && self->m_field->toPlainText() == typed) {
        self->m_field->clear();
        self->m_field->clearFocus();
    }
    // Comes after the clearing, so updateControls() judges the final text: an emptied field leaves
    // the button disabled, a kept one enables it.
    self->setSending(false);
}

void InlineQuickReplyBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), chromeFill(m_context.preferences().visualVibe(), colorScheme(palette())));
}

void InlineQuickReplyBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The pointer is tested because a palette change can reach the bar before its constructor has
    // made the button.
    if (event->type() == QEvent::PaletteChange && m_popOut) makePopOutButton();
    if (event->type() == QEvent::PaletteChange && m_context.analysis()) {
        // Forces a rebuild at the next click, since the checkmark icon was drawn in the old
        // palette's colour. updateTexts() then renews the label and field colours and names the
        // new pop-out button. Without a message nothing is needed here, as the next refresh() does
        // the same work.
        m_menuSignature.clear();
        updateTexts();
        update();
    }
}

} // namespace tessary
