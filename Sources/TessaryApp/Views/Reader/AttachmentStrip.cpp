/*
 * Shows a message's attachments as image thumbnails and file cards, each in a row that scrolls
 * sideways, under a count line with a save-all button. A refresh from the reader context compares
 * the attachments with a stored snapshot and remakes both rows when they differ; otherwise it only
 * retranslates and repaints. While remaking, small or cached images are set at once and larger
 * ones go to a worker, whose result returns through the event loop. A generation number ties each
 * result to the rows it was asked for, and the set of undecodable ids turns a failed thumbnail
 * into a card. Thumbnails and cards just emit signals; the strip connects these to preview, open
 * and save.
 */
#include "Views/Reader/AttachmentStrip.h"

#include "Localization/L10n.h"
#include "ViewModels/ViewModelTasks.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/AttachmentIconStyle.h"
#include "Views/DesignSystem/AttachmentImageCache.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/MessageFileOperations.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderBarStyle.h"
#include "Views/Reader/ReaderBarTexts.h"
#include "Views/Reader/ReaderContext.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;
namespace T = ReaderBarTexts;

// Images up to this size decode at once when the cache does not hold them; bigger ones on the
// worker pool, so a message with large photos opens without waiting for them.
constexpr std::size_t kDecodeInPlaceBytes = 256 * 1024;

constexpr int kRowSpacing = 12;
constexpr int kThumbnailSpacing = 10;
constexpr int kCardSpacing = 8;
constexpr qreal kCountTextSize = 11.5;
// Shared by the thumbnail's hover, its save button's fade and the card's hover, so the outline and
// the symbol of a thumbnail change over the same time.
constexpr int kHoverMs = 120;

// Thumbnail.
constexpr QSize kThumbSize(148, 102);
constexpr qreal kThumbRadius = 10;
constexpr qreal kThumbCaptionTextSize = 10;
constexpr QMarginsF kThumbCaptionPadding(7, 4, 7, 4);
constexpr qreal kThumbCaptionSpacing = 4;
// Kept free on top of kThumbCaptionSpacing, so the elided name ends at least 6 points before the
// eye symbol.
constexpr qreal kThumbCaptionMinimumGap = 2;
constexpr double kThumbCaptionShade = 0.68;
constexpr qreal kThumbBorderHovered = 1.5;
constexpr qreal kThumbPressedScale = 0.97;
constexpr qreal kThumbSaveSymbolSize = 16;
constexpr int kThumbSavePadding = 6;
constexpr double kThumbSaveShadow = 0.45;

// Card.
constexpr QMarginsF kCardPadding(10, 6.5, 10, 6.5);
constexpr qreal kCardRadius = 9;
constexpr int kCardSpacingInRow = 9;
constexpr QSizeF kTileSize(28, 28);
constexpr qreal kTileRadius = 7;
constexpr double kTileFillOpacity = 0.12;
constexpr qreal kTileSymbolSize = 12.5;
constexpr qreal kCardNameTextSize = 12;
constexpr qreal kCardLineSpacing = 1;
constexpr qreal kCardNameMaximumWidth = 220;
constexpr qreal kCardSaveSymbolSize = 13;
// Comes on top of kCardSpacingInRow, putting 13 points between the text and the save symbol.
// sizeHint adds this gap and nameRect takes it away again, so the two must keep using the same
// values or names get cut that should fit.
constexpr qreal kCardSaveGap = 4;
constexpr double kCardHoverBorderOpacity = 0.35;
constexpr double kCardSaveRestingOpacity = 0.6;
constexpr qreal kCardPressedScale = 0.96;

// The side of the square a symbol of this size is given, rounded up to whole points: 16 gives 20,
// 13 gives 17 (from 16.25) and 10 gives 13 (from 12.5).
qreal symbolSide(qreal size) { return std::ceil(size * 1.25); }

// A row that scrolls sideways without showing a scroll bar.
QWidget* sidewaysRow(QHBoxLayout*& layout, int spacing, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content grow to the width of the area when there are few items; the trailing
    // stretch then takes the spare room and keeps the items at the left. Items must be inserted
    // before that stretch.
    area->setWidgetResizable(true);
    auto* content = new QWidget(area);
    layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    // The content has its layout by now, which QScrollArea asks for before a widget is handed to
    // it. The area is returned, while the caller gets the layout through the reference parameter.
    area->setWidget(content);
    makeScrollAreaTransparent(area);
    return area;
}

// Empties a row made by sidewaysRow but stops at one item, because the last one is the stretch
// that keeps the row left-aligned. Items are taken from the front, so the stretch is what remains.
void clearRow(QHBoxLayout* layout) {
    while (layout->count() > 1) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so the widget is hidden first; otherwise the old
            // one would still show beside its replacement. It has already left the layout, so
            // thumbnails() and cards() no longer find it.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget it held.
        delete item;
    }
}

// The thumbnail's corner button: a white symbol with a soft dark shadow that fades in and out
// with the pointer over the thumbnail.
class ThumbSaveButton : public QAbstractButton {
public:
    explicit ThumbSaveButton(QWidget* parent) : QAbstractButton(parent) {
        // The padding belongs to the button, so the clickable area is larger than the symbol: 20 +
        // 2 * 6 gives a 32 point square.
        const int side = int(symbolSide(kThumbSaveSymbolSize)) + 2 * kThumbSavePadding;
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        retranslate();
        // Faded by painting with an opacity: the thumbnail already draws through its press effect.
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(kHoverMs);
        m_fade->setEasingCurve(QEasingCurve::OutQuad);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_opacity = value.toDouble();
            update();
        });
        // Hides the button once it has faded out, so that a click in the corner reaches the
        // thumbnail again. The opacity check leaves it visible after a fade in, which ends through
        // the same signal.
        connect(m_fade, &QVariantAnimation::finished, this, [this] {
            if (m_opacity <= 0)
                hide();
        });
        hide();
    }
    void retranslate() {
        setToolTip(L10n::shared().t(u"直接保存图片到本地"_s));
        setAccessibleName(toolTip());
    }
    // Starts from the present opacity rather than from 0 or 1, so a pointer that leaves halfway
    // through the fade in turns it round without a jump. The button must be shown before fading
    // in, since the end of a fade out hides it.
    void fade(bool in) {
        if (in)
            show();
        m_fade->stop();
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(in ? 1.0 : 0.0);
        m_fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_opacity);
        const QRectF symbol = QRectF(rect()).adjusted(kThumbSavePadding, kThumbSavePadding, -kThumbSavePadding,
                                                      -kThumbSavePadding);
        // A blur of radius 2, one point down: a few faint copies around the offset.
        for (const QPointF shift : {QPointF(0, 1), QPointF(-1, 1), QPointF(1, 1), QPointF(0, 2), QPointF(0, 0)})
            SystemSymbol::draw(painter, symbol.translated(shift), "arrow.down.circle.fill", kThumbSaveSymbolSize,
                               QColor(0, 0, 0, int(kThumbSaveShadow * 255 / 3)));
        // Drawn last, over the shadow copies. Each copy has an alpha of 38 (0.45 * 255 / 3, cut to
        // a whole number), and they add up where they overlap, which makes the shadow denser in
        // the middle than at its edge.
        SystemSymbol::draw(painter, symbol, "arrow.down.circle.fill", kThumbSaveSymbolSize, Qt::white);
    }

private:
    double m_opacity = 0;
    QVariantAnimation* m_fade;
};

// The card's save symbol: the accent while the card is under the pointer, a faint secondary
// otherwise.
class CardSaveButton : public QAbstractButton {
public:
    // The hover flag belongs to the card and is only borrowed here, so it must live as long as
    // this button can paint. Reading the card's flag, not a hover of its own, colours the symbol
    // wherever the pointer is on the card.
    CardSaveButton(const AnimatedFlag* cardHover, QWidget* parent) : QAbstractButton(parent), m_cardHover(cardHover) {
        const int side = int(symbolSide(kCardSaveSymbolSize));
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        retranslate();
    }
    void retranslate() {
        setToolTip(L10n::shared().t(u"另存为本地文件"_s));
        setAccessibleName(toolTip());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor resting = withOpacity(secondaryLabel(palette()), kCardSaveRestingOpacity);
        SystemSymbol::draw(painter, QRectF(rect()), "arrow.down.circle", kCardSaveSymbolSize,
                           mix(resting, accentColor(palette()), m_cardHover->progress()));
    }

private:
    const AnimatedFlag* m_cardHover;
};

QFont cardNameFont() { return systemFont(kCardNameTextSize, QFont::Medium); }

// The name over the size, or the tile when that is taller, within the padding.
int cardHeight() {
    // Never less than the tile: 28 plus 13 of vertical padding makes a card at least 41 points
    // high, and larger fonts raise it. The strip fixes the height of the card row with the same
    // function.
    const qreal content = std::max(kTileSize.height(), QFontMetricsF(cardNameFont()).height() + kCardLineSpacing +
                                                           QFontMetricsF(captionFont()).height());
    return int(std::ceil(content + kCardPadding.top() + kCardPadding.bottom()));
}

} // namespace

// Has three outcomes that callers must tell apart: an image to show, a null image for an
// attachment that was tried and gave none, and nullopt when decoding here would take too long and
// decodeAttachmentImage has to do it. The size limit is inclusive, so exactly 262144 bytes still
// decode at once, and an attachment without data also takes the immediate path.
std::optional<QImage> attachmentImageWithoutWaiting(const MailAttachment& attachment) {
    if (QImage cached = AttachmentImageCache::cache().object(QString::fromStdString(attachment.id)); !cached.isNull())
        return cached;
    if (!attachment.data || attachment.data->size() <= kDecodeInPlaceBytes)
        return AttachmentImageCache::image(attachment);
    return std::nullopt;
}

// Takes the attachment by value because the coroutine can outlive the caller's copy; a reference
// could dangle while it is suspended. The work holds a copy too, so the worker does not read
// anything owned by a widget.
QCoro::Task<QImage> decodeAttachmentImage(MailAttachment attachment) {
    auto work = [attachment] { return AttachmentImageCache::image(attachment); };
    co_return co_await onWorker(work);
}

// ---- ImageAttachmentThumb

ImageAttachmentThumb::ImageAttachmentThumb(const MailAttachment& attachment, QWidget* parent)
    : QAbstractButton(parent), m_attachment(attachment), m_save(new ThumbSaveButton(this)),
      m_hover(new AnimatedFlag(this, kHoverMs, QEasingCurve::OutQuad)) {
    const QString name = QString::fromStdString(attachment.filename);
    setCursor(Qt::PointingHandCursor);
    setToolTip(L10n::shared().t(u"点击大图预览「%1」"_s, name));
    setAccessibleName(name);
    setFixedSize(kThumbSize);
    SpringPressButtonStyle::apply(this, kThumbPressedScale);
    // Needs the fixed size set above, as width() is read here: 148 - 32 puts the button at x =
    // 116, flush with the top right corner.
    m_save->move(width() - m_save->width(), 0);
    // A press on the save button is taken by that child and does not reach the thumbnail, so
    // saving does not also ask for the preview.
    connect(m_save, &QAbstractButton::clicked, this, &ImageAttachmentThumb::saveRequested);
    connect(this, &QAbstractButton::clicked, this, &ImageAttachmentThumb::previewRequested);
}

bool ImageAttachmentThumb::isHovered() const { return m_hover->value(); }

void ImageAttachmentThumb::retranslate() {
    // The constructor always puts a ThumbSaveButton into m_save, which is what makes the static
    // cast valid here and in the enter and leave handlers. A different button type there would
    // have to change all three.
    static_cast<ThumbSaveButton*>(m_save)->retranslate();
}

void ImageAttachmentThumb::setImage(const QImage& image) {
    m_image = image;
    update();
}

QSize ImageAttachmentThumb::sizeHint() const { return kThumbSize; }

// Paints from back to front: fill, image if there is one, caption shade, name and eye symbol, all
// clipped to the rounded shape, then the outline. With no image yet the fill and the caption still
// show, so a thumbnail waiting for its decoding already names its file.
void ImageAttachmentThumb::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPalette& pal = palette();
    const QRectF frame(rect());
    const QPainterPath shape = continuousRoundedRect(frame, kThumbRadius);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(frame, VelinTheme::subtleFill.resolve(pal));
    if (!m_image.isNull()) {
        // Fills the frame, cutting what overflows.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        // The scaled image is centred, so the overflow is cut equally on both sides. A 400 x 300
        // picture scales to 148 x 111 in the 148 x 102 frame and loses 4.5 points at the top and
        // at the bottom.
        painter.drawImage(QRectF(frame.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), m_image);
    }
    // The caption along the bottom on a shade that darkens downwards.
    const QFont font = systemFont(kThumbCaptionTextSize, QFont::Medium);
    const QFontMetricsF metrics(font);
    const qreal captionHeight = metrics.height() + kThumbCaptionPadding.top() + kThumbCaptionPadding.bottom();
    const QRectF caption(frame.left(), frame.bottom() - captionHeight, frame.width(), captionHeight);
    QLinearGradient shade(caption.topLeft(), caption.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, int(kThumbCaptionShade * 255)));
    painter.fillRect(caption, shade);
    const QRectF line = caption.marginsRemoved(kThumbCaptionPadding);
    const qreal eye = symbolSide(kThumbCaptionTextSize);
    // What the eye symbol leaves for the name: 148 - 14 of padding - 13 for the eye - 4 - 2 gives
    // 115 points, and longer names are elided to that.
    const qreal nameWidth = line.width() - eye - kThumbCaptionSpacing - kThumbCaptionMinimumGap;
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(line.left(), line.top(), nameWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(QString::fromStdString(m_attachment.filename), Qt::ElideRight, nameWidth));
    SystemSymbol::draw(painter, QRectF(line.right() - eye, line.top(), eye, line.height()), "eye.fill",
                       kThumbCaptionTextSize, Qt::white);
    // Drops the clip before the outline is drawn, so its antialiased edge is not trimmed by the
    // clip path.
    painter.restore();
    // The outline inside the shape.
    const qreal hover = m_hover->progress();
    const qreal width = 1 + (kThumbBorderHovered - 1) * hover;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(mix(VelinTheme::hairline.resolve(pal), accentColor(pal), hover), width));
    // Inset by half the pen width, because a pen straddles its path and the outer half would fall
    // outside the widget. The radius shrinks by as much to stay concentric: 9.5 at rest with a pen
    // of 1, 9.25 when hovered with a pen of 1.5.
    painter.drawPath(continuousRoundedRect(frame.adjusted(width / 2, width / 2, -width / 2, -width / 2),
                                           kThumbRadius - width / 2));
}

void ImageAttachmentThumb::enterEvent(QEnterEvent* event) {
    m_hover->set(true);
    static_cast<ThumbSaveButton*>(m_save)->fade(true);
    QAbstractButton::enterEvent(event);
}

// Moving onto the save button does not come here, since Qt sends a parent no leave event when the
// pointer enters its child. The button therefore stays visible while it is being aimed at.
void ImageAttachmentThumb::leaveEvent(QEvent* event) {
    m_hover->set(false);
    static_cast<ThumbSaveButton*>(m_save)->fade(false);
    QAbstractButton::leaveEvent(event);
}

// ---- AttachmentCardButton

AttachmentCardButton::AttachmentCardButton(const MailAttachment& attachment, QWidget* parent)
    : QAbstractButton(parent), m_attachment(attachment),
      m_name(QString::fromStdString(MessageFiles::attachmentFileName(attachment))),
      m_hover(new AnimatedFlag(this, kHoverMs, QEasingCurve::OutQuad)) {
    // Made in the body rather than in the initialiser list, so m_hover is certain to be set when
    // its pointer is passed on.
    m_save = new CardSaveButton(m_hover, this);
    setCursor(Qt::PointingHandCursor);
    retranslate();
    setAccessibleName(m_name);
    // Keeps the layout from stretching or squeezing a card; when the cards need more room than the
    // strip has, the row scrolls instead.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SpringPressButtonStyle::apply(this, kCardPressedScale);
    connect(m_save, &QAbstractButton::clicked, this, &AttachmentCardButton::saveRequested);
    connect(this, &QAbstractButton::clicked, this, &AttachmentCardButton::openRequested);
    resize(sizeHint());
}

bool AttachmentCardButton::isHovered() const { return m_hover->value(); }

void AttachmentCardButton::retranslate() {
    setToolTip(L10n::shared().t(u"点击直接预览打开，右侧按钮或右键另存为本地"_s));
    static_cast<CardSaveButton*>(m_save)->retranslate();
}

// Sums the parts from left to right: padding, tile, text, gaps, save symbol, padding. Everything
// but the text takes 87 points, so a name that reaches the 220 limit gives a card 307 wide. The
// limit applies to the name alone, while the size line counts in full.
QSize AttachmentCardButton::sizeHint() const {
    const QFontMetricsF name(cardNameFont());
    const QFontMetricsF size(captionFont());
    const qreal textWidth =
        std::max(std::min(name.horizontalAdvance(m_name), kCardNameMaximumWidth),
                 size.horizontalAdvance(QString::fromStdString(m_attachment.formattedSize())));
    const qreal width = kCardPadding.left() + kTileSize.width() + kCardSpacingInRow + std::ceil(textWidth) +
                        kCardSpacingInRow + kCardSaveGap + symbolSide(kCardSaveSymbolSize) + kCardPadding.right();
    return QSize(int(std::ceil(width)), cardHeight());
}

// The inverse of sizeHint: the room between the tile and the save button. It reads where
// resizeEvent placed m_save, so it holds only after that event. In a card 307 wide the button
// starts at 280, the text runs from 47 to 267, and the name gets its 220 points. The clamp keeps a
// narrow card from giving a negative width.
QRectF AttachmentCardButton::nameRect() const {
    const QRectF inner = QRectF(rect()).marginsRemoved(kCardPadding);
    const qreal left = inner.left() + kTileSize.width() + kCardSpacingInRow;
    const qreal right = m_save->geometry().left() - kCardSaveGap - kCardSpacingInRow;
    const QFontMetricsF name(cardNameFont());
    const QFontMetricsF size(captionFont());
    const qreal block = name.height() + kCardLineSpacing + size.height();
    // Name and size line are centred as one block, so the name starts half the block's height
    // above the middle. paintEvent hangs the size line from the bottom of this rectangle.
    return QRectF(left, inner.center().y() - block / 2, std::max<qreal>(right - left, 0), name.height());
}

QString AttachmentCardButton::shownName() const {
    return QFontMetricsF(cardNameFont())
        .elidedText(m_name, Qt::ElideRight, nameRect().width());
}

void AttachmentCardButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    m_save->move(int(width() - kCardPadding.right() - m_save->width()), (height() - m_save->height()) / 2);
}

void AttachmentCardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const qreal hover = m_hover->progress();
    paintRoundedRect(painter, QRectF(rect()), kCardRadius,
                     mix(VelinTheme::subtleFill.resolve(pal), VelinTheme::hoverFill.resolve(pal), hover),
                     mix(VelinTheme::hairline.resolve(pal), withOpacity(accentColor(pal), kCardHoverBorderOpacity), hover));

    // The icon is chosen from the file name and the MIME type together, and its colour is used
    // twice: faintly for the tile and in full for the symbol.
    const auto icon = AttachmentIconStyle::iconAndColor(m_name, QString::fromStdString(m_attachment.mimeType));
    const QColor tint = AttachmentIconStyle::color(icon.color, pal);
    const QRectF inner = QRectF(rect()).marginsRemoved(kCardPadding);
    const QRectF tile(QPointF(inner.left(), inner.center().y() - kTileSize.height() / 2), kTileSize);
    paintRoundedRect(painter, tile, kTileRadius, withOpacity(tint, kTileFillOpacity));
    SystemSymbol::draw(painter, tile, icon.symbol.toStdString(), kTileSymbolSize, tint);

    const QRectF name = nameRect();
    painter.setFont(cardNameFont());
    painter.setPen(primaryColor(pal));
    painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, shownName());
    painter.setFont(captionFont());
    painter.setPen(secondaryLabel(pal));
    const QRectF size(name.left(), name.bottom() + kCardLineSpacing, name.width(),
                      QFontMetricsF(captionFont()).height());
    painter.drawText(size, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(m_attachment.formattedSize()));
}

void AttachmentCardButton::enterEvent(QEnterEvent* event) {
    m_hover->set(true);
    QAbstractButton::enterEvent(event);
}

void AttachmentCardButton::leaveEvent(QEvent* event) {
    m_hover->set(false);
    QAbstractButton::leaveEvent(event);
}

// The entries emit the same signals as a click on the card and on its save button, so whoever
// connected those serves the menu too. Deleting the menu is left to the caller or to the given
// parent.
QMenu* AttachmentCardButton::makeContextMenu(QWidget* parent) {
    const L10n& l10n = L10n::shared();
    auto* menu = new QMenu(parent);
    menu->addAction(actionText(l10n.t(u"用默认应用打开"_s)), this, &AttachmentCardButton::openRequested);
    menu->addAction(actionText(l10n.t(u"另存为…"_s)), this, &AttachmentCardButton::saveRequested);
    return menu;
}

void AttachmentCardButton::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    // popup returns at once, so the menu cannot be deleted here; it goes when it closes. Without
    // this each right click would leave another menu behind as a child of the card.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- AttachmentStrip

AttachmentStrip::AttachmentStrip(ReaderContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);

    m_countRow = new QWidget(this);
    auto* countLayout = new QHBoxLayout(m_countRow);
    countLayout->setContentsMargins(0, 0, 0, 0);
    m_clip = new QLabel(m_countRow);
    countLayout->addWidget(m_clip);
    m_countLabel = makePlainLabel(QString(), systemFont(kCountTextSize, QFont::Medium), secondaryLabel(palette()),
                                   m_countRow);
    countLayout->addWidget(m_countLabel);
    countLayout->addStretch(1);
    ShapeButton::Look saveAllLook = ButtonLooks::bordered(false, false, "folder.badge.plus");
    saveAllLook.font = systemFont(kCountTextSize, QFont::Medium);
    m_saveAll = new ShapeButton(T::saveAll(), saveAllLook, m_countRow);
    countLayout->addWidget(m_saveAll);
    column->addWidget(m_countRow);

    m_thumbnailRow = sidewaysRow(m_thumbnailLayout, kThumbnailSpacing, this);
    m_thumbnailRow->setFixedHeight(kThumbSize.height());
    column->addWidget(m_thumbnailRow);
    m_cardRow = sidewaysRow(m_cardLayout, kCardSpacing, this);
    m_cardRow->setFixedHeight(cardHeight());
    column->addWidget(m_cardRow);

    connect(m_saveAll, &QAbstractButton::clicked, this, [this] {
        // The analysis is looked up at the time of the click, so the button saves what the reader
        // shows then and not what it showed when the strip was made. With no analysis the click
        // does nothing.
        if (const ReaderAnalysis* analysis = m_context.analysis())
            MessageFiles::saveAllAttachments(m_context.presentation(), m_context.desktop(),
                                             analysis->content->visibleAttachments);
    });
    connect(&context, &ReaderContext::refreshed, this, &AttachmentStrip::refresh);
    // Has to come last, since refresh uses the labels, the button and both rows created above.
    refresh();
}

// Read from the layout instead of a list kept beside it, so it cannot disagree with what is shown.
// The stretch has no widget, and the cast of its null pointer fails, which skips it.
std::vector<ImageAttachmentThumb*> AttachmentStrip::thumbnails() const {
    std::vector<ImageAttachmentThumb*> found;
    for (int i = 0; i < m_thumbnailLayout->count(); ++i)
        if (auto* thumb = qobject_cast<ImageAttachmentThumb*>(m_thumbnailLayout->itemAt(i)->widget()))
            found.push_back(thumb);
    return found;
}

std::vector<AttachmentCardButton*> AttachmentStrip::cards() const {
    std::vector<AttachmentCardButton*> found;
    for (int i = 0; i < m_cardLayout->count(); ++i)
        if (auto* card = qobject_cast<AttachmentCardButton*>(m_cardLayout->itemAt(i)->widget()))
            found.push_back(card);
    return found;
}

void AttachmentStrip::refresh() {
    const ReaderAnalysis* analysis = m_context.analysis();
    const std::vector<MailAttachment> none;
    const auto& visible = analysis ? analysis->content->visibleAttachments : none;
    const std::string id = analysis ? analysis->message.id : std::string();
    m_clip->setPixmap(SystemSymbol::icon("paperclip", secondaryLabel(palette()), 14).pixmap(14, 14));
    tintLabel(m_countLabel, secondaryLabel(palette()));
    m_countLabel->setText(T::attachmentCount(int(visible.size())));
    m_saveAll->setText(T::saveAll());
    // A single attachment needs neither a count nor a save-all button, as its own thumbnail or
    // card can save it.
    m_countRow->setVisible(visible.size() >= 2);
    // Thumbnails and cards are made again only when the attachments change (their bytes arriving
    // turn a card into a thumbnail).
    std::vector<Shown> shown = shownOf(visible);
    // The message id is compared as well, because two messages can carry equal attachment lists.
    // Failures are forgotten before rebuild reads them, giving each attachment a new try: one
    // whose bytes were missing may decode now.
    if (id != m_shownMessageId || shown != m_shownVisible) {
        m_shownMessageId = id;
        m_shownVisible = std::move(shown);
        m_undecodable.clear();
        rebuild();
    }
    for (ImageAttachmentThumb* thumb : thumbnails()) {
        thumb->retranslate();
        thumb->update();
    }
    for (AttachmentCardButton* card : cards()) {
        card->retranslate();
        card->update();
    }
}

// A snapshot that is cheap to keep and compare, with sizes instead of the bytes. dataSize is
// nullopt while the data is absent, which differs from 0 for empty data; going from nullopt to,
// say, 5000 is what refresh notices when a download arrives.
std::vector<AttachmentStrip::Shown> AttachmentStrip::shownOf(const std::vector<MailAttachment>& attachments) {
    std::vector<Shown> shown;
    shown.reserve(attachments.size());
    for (const MailAttachment& a : attachments)
        shown.push_back({.id = a.id, .filename = a.filename, .mimeType = a.mimeType, .size = a.size,
                         .dataSize = a.data ? std::optional<std::size_t>(a.data->size()) : std::nullopt});
    return shown;
}

// Makes both rows from the current analysis. The generation rises first, so decodings still
// running for the old widgets are ignored when they end, and the pending count restarts with it.
// m_undecodable is kept: takeDecoded relies on that to get a card in place of the failed
// thumbnail.
void AttachmentStrip::rebuild() {
    ++m_generation;
    m_pendingDecodes = 0;
    clearRow(m_thumbnailLayout);
    clearRow(m_cardLayout);
    const ReaderAnalysis* analysis = m_context.analysis();
    const ReaderAreas areas = m_context.areas();
    ReaderContext* context = &m_context;
    int thumbAt = 0;
    int cardAt = 0;
    if (analysis) {
        const ReaderContentAnalysis& content = *analysis->content;
        std::set<std::string> imageIds;
        for (const MailAttachment& image : content.imageAttachments)
            imageIds.insert(image.id);
        for (const MailAttachment& attachment : content.visibleAttachments) {
            const bool listedAsImage = imageIds.contains(attachment.id);
            // An image whose data does not decode is still a file that can be opened and saved.
            std::optional<QImage> image;
            // An id known to be undecodable is not tried again. One that fails right here is added
            // to the set, so the second check below already sends it to the card row in the same
            // pass.
            if (listedAsImage && !m_undecodable.contains(attachment.id)) {
                image = attachmentImageWithoutWaiting(attachment);
                if (image && image->isNull())
                    m_undecodable.insert(attachment.id);
            }
            if (listedAsImage && !m_undecodable.contains(attachment.id)) {
                auto* thumb = new ImageAttachmentThumb(attachment, m_thumbnailLayout->parentWidget());
                // The attachment is captured by value, here and in the connections below, because
                // the analysis it came from can be replaced while the button still exists.
                connect(thumb, &ImageAttachmentThumb::previewRequested, this, [context, attachment] {
                    context->updateState([&](ReaderViewState& s) { s.previewingAttachment = attachment; });
                });
                connect(thumb, &ImageAttachmentThumb::saveRequested, this, [areas, attachment] {
                    MessageFiles::saveAttachment(areas.presentation, areas.desktop, attachment);
                });
                // Inserting at a running index keeps the message's order and leaves the stretch at
                // the end. The two rows count separately, as an attachment goes into one or the
                // other.
                m_thumbnailLayout->insertWidget(thumbAt++, thumb);
                if (image)
                    thumb->setImage(*image);
                else
                    decodeLater(thumb);
                continue;
            }
            auto* card = new AttachmentCardButton(attachment, m_cardLayout->parentWidget());
            connect(card, &AttachmentCardButton::openRequested, this,
                    [areas, attachment] {
                        MessageFiles::openAttachmentInDefaultApp(areas.presentation, areas.windows, attachment);
                    });
            connect(card, &AttachmentCardButton::saveRequested, this, [areas, attachment] {
                MessageFiles::saveAttachment(areas.presentation, areas.desktop, attachment);
            });
            m_cardLayout->insertWidget(cardAt++, card);
        }
    }
    // A row without items is hidden, so it takes neither its fixed height nor the spacing around
    // it.
    m_thumbnailRow->setVisible(thumbAt > 0);
    m_cardRow->setVisible(cardAt > 0);
}

void AttachmentStrip::decodeLater(ImageAttachmentThumb* thumb) {
    ++m_pendingDecodes;
    // The lambda captures nothing and gets all it needs as value parameters. The closure is gone
    // when decodeLater returns, while the coroutine may still be suspended; captures would dangle
    // then, but parameters live in the coroutine's own frame.
    auto decode = [](QPointer<AttachmentStrip> strip, QPointer<ImageAttachmentThumb> thumb, int generation,
                     MailAttachment attachment) -> QCoro::Task<> {
        const QImage image = co_await decodeAttachmentImage(attachment);
        if (!strip)
            co_return;
        // Taken on a turn of its own: a quick decoding can end while the rows are still being made,
        // and a rebuild from inside that would leave them half made twice over.
        const std::string id = attachment.id;
        // Qt drops the queued call if the strip is destroyed before its turn, so strip is valid
        // inside. The thumbnail has no such cover and may be null by then, which takeDecoded
        // checks.
        QMetaObject::invokeMethod(
            strip, [strip, thumb, generation, id, image] { strip->takeDecoded(generation, thumb, id, image); },
            Qt::QueuedConnection);
    };
    decode(QPointer<AttachmentStrip>(this), QPointer<ImageAttachmentThumb>(thumb), m_generation, thumb->attachment());
}

void AttachmentStrip::takeDecoded(int generation, ImageAttachmentThumb* thumb, const std::string& attachmentId,
                                  const QImage& image) {
    // A result from before the last rebuild is dropped without touching the count, which that
    // rebuild has already set to 0; lowering it here would make it negative.
    if (generation != m_generation)
        return;
    --m_pendingDecodes;
    if (image.isNull()) {
        m_undecodable.insert(attachmentId);
        // The failed id is in the set, so the rebuild makes a card for it. With three large photos
        // of which the second fails, the first and third become thumbnails again, taken from the
        // cache or decoded anew under the new generation.
        rebuild();
        return;
    }
    if (thumb)
        thumb->setImage(image);
}

} // namespace tessary
