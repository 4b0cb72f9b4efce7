/*
 * Paints and places the two bottom notices, and decides which of them is on screen. A change in
 * the sending or presentation model, or in the language, leads to BottomNoticeSlot::refresh, which
 * fills the matching capsule with text and starts a slide when the notice is a different one. The
 * motion's steps and resizes of the host lead to place, which works out the capsule's position
 * afresh each time. Clicks go straight from the capsules' buttons to the models, whose change
 * signals then bring the slot up to date. Each capsule widget is larger than the capsule it paints
 * by a shadow margin, which the geometry code has to add or take off.
 */
#include "Views/MainWindow/BottomNotices.h"

#include "Localization/L10n.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SendingArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/InlineQuickReplyBar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

// Used both as the label's maximum width and as the cap on its minimum width, so the two cannot
// contradict each other.
constexpr int kMessageMaximumWidth = 560;
// The gap between a notice and the top of a quick reply it rests above.
constexpr int kAboveQuickReply = 8;

QColor systemRed(const QPalette& palette) {
    return colorScheme(palette) == ColorScheme::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

} // namespace

// ---- CapsuleTextButton

CapsuleTextButton::CapsuleTextButton(QFont font, QColor textColor, std::optional<QColor> fill, QMarginsF padding,
                                     QWidget* parent)
    : QAbstractButton(parent), m_font(std::move(font)), m_textColor(textColor), m_fill(fill), m_padding(padding) {
    SpringPressButtonStyle::apply(this, 0.94);
}

void CapsuleTextButton::setFill(std::optional<QColor> fill) {
    m_fill = fill;
    update();
}

QSize CapsuleTextButton::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    // Measured with m_font, the font that paintEvent draws with, not the widget's own font. A text
    // 40.3 wide and 14 high with padding 9 and 3.5 gives 58.3 by 21, rounded to 58 by 21.
    return QSizeF(metrics.horizontalAdvance(text()) + m_padding.left() + m_padding.right(),
                  metrics.height() + m_padding.top() + m_padding.bottom())
        .toSize();
}

void CapsuleTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The accent is looked up at paint time, so a button without a fill follows the palette, while
    // a given fill stays fixed.
    paintCapsule(painter, QRectF(rect()), m_fill.value_or(accentColor(palette())));
    painter.setFont(m_font);
    painter.setPen(m_textColor);
    painter.drawText(QRectF(rect()).marginsRemoved(m_padding), Qt::AlignCenter, text());
}

// ---- SymbolButton

SymbolButton::SymbolButton(std::string systemName, qreal textSize, QWidget* parent)
    : QAbstractButton(parent), m_systemName(std::move(systemName)), m_textSize(textSize) {
    setCursor(Qt::ArrowCursor);
}

void SymbolButton::setSymbol(std::string systemName, std::optional<QColor> color) {
    m_systemName = std::move(systemName);
    // An empty colour is stored too: it drops an earlier colour and brings back the secondary
    // label colour.
    m_color = color;
    update();
}

QSize SymbolButton::sizeHint() const {
    // The square leaves some room around the glyph and is rounded up to whole pixels: size 13.5
    // gives 17.55, so 18.
    const int side = int(std::ceil(m_textSize * 1.3));
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SystemSymbol::draw(painter, QRectF(rect()), m_systemName, m_textSize, m_color.value_or(secondaryLabel(palette())));
}

// ---- NoticeCapsule

NoticeCapsule::NoticeCapsule(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {}

QRect NoticeCapsule::capsuleGeometry() const {
    // geometry() is already in the parent's coordinates, so only the shadow margin has to come
    // off. A widget of 300 by 80 at (100, 500) holds a capsule of 256 by 36 at (122, 522).
    return geometry().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

void NoticeCapsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    // A soft shadow below the capsule: layered capsules fading out over the shadow's radius.
    // (Drawn here rather than as a graphics effect, which would hide the buttons' own effects.)
    const bool banner = m_kind == Kind::banner;
    const double opacity = banner ? 0.15 : 0.18;
    const int radius = banner ? 14 : 16;
    const int layers = 7;
    // Runs from the widest, faintest layer to the narrowest, strongest one. For the toast, layer 7
    // spreads 16 with alpha 2 and layer 1 spreads about 2.3 with alpha 7. The widest layer, moved
    // down by 6, reaches 16 + 6 = 22 below the capsule, exactly kShadowMargin; a larger radius or
    // offset would be clipped at the widget's edge.
    for (int i = layers; i >= 1; --i) {
        const qreal spread = radius * qreal(i) / layers;
        const QRectF layer = capsule.translated(0, 6).adjusted(-spread, -spread, spread, spread);
        paintCapsule(painter, layer, QColor(0, 0, 0, int(std::lround(255 * opacity * 2.2 / (layers * (1 + i))))));
    }
    const QColor border = banner ? VelinTheme::strongHairline.resolve(palette()) : withOpacity(accentColor(palette()), 0.35);
    // The undo-send bar is opaque: its "Send Now" is plain secondary text, which a list showing
    // through would drown.
    QColor fill = materialFill(Material::regular, palette());
    if (!banner) fill.setAlpha(255);
    paintCapsule(painter, capsule, fill, border, 1.0);
}

// ---- NoticeBannerView

NoticeBannerView::NoticeBannerView(PresentationArea& presentation, MessageActions& actions, QWidget* parent)
    : NoticeCapsule(Kind::banner, parent), m_presentation(presentation), m_actions(actions) {
    auto* row = new QHBoxLayout(this);
    constexpr int m = kShadowMargin;
    // The insets count from the capsule's edge, so the shadow margin is added first: 22 + 15 = 37
    // on the left and right.
    row->setContentsMargins(m + 15, m + 9, m + 15, m + 9);
    row->setSpacing(10);
    m_icon = new SymbolButton("checkmark.circle.fill", 13.5, this);
    // A button used as a plain picture: it must not react to the pointer.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_message = new QLabel(this);
    m_message->setFont(systemFont(12.5, QFont::Medium));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    // At most two lines; the rest is cut.
    m_message->setMaximumHeight(int(std::ceil(QFontMetricsF(m_message->font()).lineSpacing() * 2)));
    m_message->setMaximumWidth(kMessageMaximumWidth);
    // No fill is given, so this button is painted in the accent colour.
    m_undo = new CapsuleTextButton(systemFont(11.5, QFont::DemiBold), Qt::white, std::nullopt, QMarginsF(9, 3.5, 9, 3.5),
                                   this);
    m_close = new SymbolButton("xmark", 10, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    row->addWidget(m_undo, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    // The connection lives as long as this view, which may be longer than the model; the guarded
    // pointer turns a late click into nothing.
    QPointer<MessageActions> undoing(&actions);
    connect(m_undo, &QAbstractButton::clicked, this, [undoing] {
        if (undoing)
            undoing->undoLastDelete();
    });
    QPointer<PresentationArea> shown(&presentation);
    connect(m_close, &QAbstractButton::clicked, this, [shown] {
        if (shown)
            shown->dismissBanner();
    });
}

// Only fills in the content. This name hides QWidget::show, so calling it does not make the banner
// visible; the slot does that through a NoticeCapsule pointer, where show means the widget's own.
void NoticeBannerView::show(const BannerNotice& notice) {
    m_isError = notice.isError;
    m_icon->setSymbol(notice.isError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill",
                      notice.isError ? systemRed(palette()) : systemGreen(colorScheme(palette())));
    m_message->setText(notice.message);
    // A wrapping label asks for a narrow width of its own and would break even a short text onto
    // two lines: a text that fits on one line gets that line.
    const int oneLine = int(std::ceil(QFontMetricsF(m_message->font()).horizontalAdvance(notice.message))) + 2;
    // A text 200 wide asks for 202 and stays on one line. One 900 wide is held to 560, which is
    // also the maximum, so it wraps.
    m_message->setMinimumWidth(std::min(oneLine, kMessageMaximumWidth));
    m_undo->setText(L10n::shared().t(QStringLiteral("撤销 ⌘Z")));
    m_undo->setVisible(notice.canUndoDelete);
    // Comes last because the text and the visibility of the undo button both change the width
    // needed.
    adjustSize();
}

// ---- UndoSendToastView

UndoSendToastView::UndoSendToastView(SendingArea& sending, QWidget* parent)
    : NoticeCapsule(Kind::toast, parent), m_sending(sending) {
    auto* row = new QHBoxLayout(this);
    constexpr int m = kShadowMargin;
    row->setContentsMargins(m + 16, m + 9, m + 16, m + 9);
    row->setSpacing(11);
    auto* icon = new SymbolButton("paperplane.fill", 12.5, this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a colour of its own the plane would be drawn in the secondary label colour.
    icon->setSymbol("paperplane.fill", accentColor(palette()));
    m_text = new QLabel(this);
    // The interface fonts draw their digits at one width, so the countdown does not jitter.
    m_text->setFont(systemFont(12.5, QFont::Medium));
    m_text->setTextFormat(Qt::PlainText);
    // The transparent fill has to be passed explicitly, since an empty one would paint an accent
    // capsule.
    auto* sendNow = new CapsuleTextButton(systemFont(11.5, QFont::Medium), secondaryLabel(palette()),
                                          QColor(Qt::transparent), QMarginsF(0, 0, 0, 0), this);
    sendNow->setGraphicsEffect(nullptr); // plain style: no press motion
    m_sendNow = sendNow;
    m_undo = new CapsuleTextButton(systemFont(11.5, QFont::DemiBold), Qt::white, withOpacity(systemRed(palette()), 0.9),
                                   QMarginsF(10, 4, 10, 4), this);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addWidget(m_sendNow, 0, Qt::AlignVCenter);
    row->addWidget(m_undo, 0, Qt::AlignVCenter);

    QPointer<SendingArea> model(&sending);
    connect(m_sendNow, &QAbstractButton::clicked, this, [model] {
        if (model)
            model->sendPendingImmediately();
    });
    connect(m_undo, &QAbstractButton::clicked, this, [model] {
        if (model)
            model->cancelPendingSendAndReopen();
    });
}

QString UndoSendToastView::text(const PendingScheduledSend& send) {
    const QString& account = send.accountName;
    const QString& recipients = send.recipientSummary;
    const QString seconds = QString::number(send.remainingSeconds);
    // The arguments follow the order of the placeholders: account, recipients, seconds.
    return L10n::shared().t(QStringLiteral("正在通过「%1」发送给 %2（%3s）…"), account, recipients, seconds);
}

// Like the banner's show, this sets the content and size but leaves visibility to the slot.
void UndoSendToastView::show(const PendingScheduledSend& send) {
    m_text->setText(text(send));
    m_sendNow->setText(L10n::shared().t(QStringLiteral("立即发送")));
    m_undo->setText(L10n::shared().t(QStringLiteral("撤销发送")));
    // The buttons' size hints depend on their text, so the layout has to read them again before
    // adjustSize.
    m_sendNow->updateGeometry();
    m_undo->updateGeometry();
    adjustSize();
}

// ---- BottomNoticeSlot

BottomNoticeSlot::BottomNoticeSlot(PresentationArea& presentation, SendingArea& sending, MessageActions& actions,
                                   QWidget* host)
    : QObject(host),
      m_presentation(presentation),
      m_sending(sending),
      m_host(host),
      m_banner(new NoticeBannerView(presentation, actions, host)),
      m_toast(new UndoSendToastView(sending, host)),
      m_motion(new SpringMotion(0.25, 0.86, 1.0, this)) {
    m_banner->hide();
    m_toast->hide();
    host->installEventFilter(this);
    // Each step of the motion places the capsule again, which is what makes it slide.
    connect(m_motion, &SpringMotion::valueChanged, this, &BottomNoticeSlot::place);
    connect(&presentation, &PresentationArea::bannerChanged, this, &BottomNoticeSlot::refresh);
    connect(&sending, &SendingArea::changed, this, &BottomNoticeSlot::refresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &BottomNoticeSlot::refresh);
    // Picks up a notice that was already pending before the signals were connected.
    refresh();
}

NoticeCapsule* BottomNoticeSlot::shown() const { return m_current; }

// A pending send wins over a banner, and the banner gets its turn on a later refresh if it is
// still set by then. The content is filled in on each call, but the slide depends on the identity
// check below, so a toast whose seconds change under the same id gets new text without sliding in
// again.
void BottomNoticeSlot::refresh() {
    NoticeCapsule* next = nullptr;
    std::optional<Uuid> id;
    if (const auto& send = m_sending.pendingSend()) {
        m_toast->show(*send);
        next = m_toast;
        id = send->id;
    } else if (const auto& notice = m_presentation.bannerNotice()) {
        m_banner->show(*notice);
        next = m_banner;
        id = notice->id;
    }
    // Both parts are needed: the pointer tells toast from banner, and the id tells one banner from
    // the next. With nothing to show, both are empty and the old capsule is hidden.
    if (next != m_current || id != m_currentId) {
        if (m_current && m_current != next)
            m_current->hide();
        // Set before the motion starts, because the motion's valueChanged signal runs place, which
        // moves m_current.
        m_current = next;
        m_currentId = id;
        if (m_current) {
            // A new notice slides in from the bottom edge, replacing the old one.
            m_motion->setValue(1.0);
            m_motion->animateTo(0.0);
            m_current->show();
            m_current->raise();
        }
    }
    // Needed even for an unchanged notice, since a new text can change the capsule's width and so
    // its centring.
    place();
}

void BottomNoticeSlot::place() {
    if (!m_current)
        return;
    m_current->adjustSize();
    // The limit applies to the whole widget, shadow margins included.
    const QSize size = m_current->sizeHint().boundedTo(QSize(m_host->width() - 40, m_host->height()));
    const int margin = NoticeCapsule::kShadowMargin;
    const int x = (m_host->width() - size.width()) / 2;
    // The notice rests above a quick reply it would otherwise cover, so the field stays usable.
    int bottom = m_host->height() - kBottomDistance;
    // Searches all descendants, so a reply bar nested deep in the reader is found too; its
    // position is mapped to the host before comparing.
    for (const InlineQuickReplyBar* reply : m_host->findChildren<InlineQuickReplyBar*>()) {
        if (!reply->isVisible())
            continue;
        const QRect area(reply->mapTo(m_host, QPoint(0, 0)), reply->size());
        if (area.left() < x + size.width() && x < area.right() && area.top() < bottom)
            bottom = std::min(bottom, area.top() - kAboveQuickReply);
    }
    // Here bottom is the capsule's lower edge, so the shadow margin below it is added back. In a
    // host 700 high with no reply bar, bottom is 682; a widget 80 high rests at 624 and its
    // capsule spans 646 to 682.
    const int restingY = bottom - size.height() + margin;
    // The distance that takes the capsule just out of view. In the same example it is 18 + 80 - 44
    // = 54, so at motion value 1 the widget sits at 678 and the capsule's top at 700, the host's
    // lower edge.
    const double travel = (m_host->height() - bottom) + size.height() - 2 * margin;
    const int y = restingY + int(std::lround(travel * m_motion->value()));
    m_current->setGeometry(x, y, size.width(), size.height());
}

bool BottomNoticeSlot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    // The resize is only observed: the base class returns false, so the host still handles it.
    return QObject::eventFilter(watched, event);
}

} // namespace tessary
