#include "Views/Reader/AttachmentStrip.h"

#include "Views/DesignSystem/AttachmentIconStyle.h"
#include "Views/DesignSystem/AttachmentImageCache.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderBarStyle.h"
#include "Views/Reader/ReaderBarTexts.h"
#include "Views/Reader/ReaderContext.h"
#include "Views/Reader/ReaderControls.h"
#include "Views/Reader/ReaderFileOperations.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tessary {
namespace {

namespace T = ReaderBarTexts;

constexpr int kRowSpacing = 12;
constexpr int kThumbnailSpacing = 10;
constexpr int kCardSpacing = 8;
constexpr QSize kThumbnailSize(112, 78);
constexpr qreal kThumbnailRadius = 9;
constexpr QSize kCardSize(212, 48);
constexpr qreal kCardRadius = 10;
constexpr qreal kCountTextSize = 11.5;
constexpr qreal kSaveSymbolSize = 11;

QAbstractButton* makeSaveButton(QWidget* parent) {
    ReaderButton::Look look;
    look.symbol = "square.and.arrow.down";
    look.symbolSize = kSaveSymbolSize;
    look.font = systemFont(kSaveSymbolSize, QFont::Medium);
    look.color = [](const QPalette& pal) { return secondaryLabel(pal); };
    look.fill = [](const QPalette& pal) { return VelinTheme::elevatedSurface.resolve(pal); };
    look.fixedSize = QSize(22, 22);
    look.circle = true;
    look.hoverBrightens = true;
    return new ReaderButton(QString(), look, parent);
}

// A row that scrolls sideways without showing a scroll bar.
QWidget* sidewaysRow(QHBoxLayout*& layout, int spacing, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(area);
    content->setAutoFillBackground(false);
    layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    area->setWidget(content);
    return area;
}

void clearRow(QHBoxLayout* layout) {
    while (layout->count() > 1) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

// ---- AttachmentThumbnail

AttachmentThumbnail::AttachmentThumbnail(const MailAttachment& attachment, QWidget* parent)
    : QAbstractButton(parent), m_image(AttachmentImageCache::image(attachment)), m_save(makeSaveButton(this)) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromStdString(attachment.filename));
    setAccessibleName(QString::fromStdString(attachment.filename));
    m_save->move(kThumbnailSize.width() - 26, kThumbnailSize.height() - 26);
    m_save->hide();
    connect(m_save, &QAbstractButton::clicked, this, &AttachmentThumbnail::saveRequested);
}

QSize AttachmentThumbnail::sizeHint() const { return kThumbnailSize; }

void AttachmentThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = continuousRoundedRect(frame, kThumbnailRadius);
    painter.fillPath(shape, VelinTheme::subtleFill.resolve(palette()));
    if (!m_image.isNull()) {
        painter.save();
        painter.setClipPath(shape);
        // Fills the frame, cutting what overflows.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(frame.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawImage(target, m_image);
        painter.restore();
    }
    painter.strokePath(shape, QPen(VelinTheme::hairline.resolve(palette()), 1));
}

void AttachmentThumbnail::enterEvent(QEnterEvent* event) {
    m_save->show();
    QAbstractButton::enterEvent(event);
}

void AttachmentThumbnail::leaveEvent(QEvent* event) {
    m_save->hide();
    QAbstractButton::leaveEvent(event);
}

// ---- AttachmentCard

AttachmentCard::AttachmentCard(const MailAttachment& attachment, QWidget* parent)
    : QAbstractButton(parent), m_attachment(attachment), m_save(makeSaveButton(this)) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromStdString(attachment.filename));
    setAccessibleName(QString::fromStdString(attachment.filename));
    m_save->move(kCardSize.width() - 30, (kCardSize.height() - 22) / 2);
    connect(m_save, &QAbstractButton::clicked, this, &AttachmentCard::saveRequested);
}

QSize AttachmentCard::sizeHint() const { return kCardSize; }

void AttachmentCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintRoundedRect(painter, frame, kCardRadius,
                     (m_hovered ? VelinTheme::hoverFill : VelinTheme::elevatedSurface).resolve(palette()),
                     VelinTheme::hairline.resolve(palette()));
    const QString name = QString::fromStdString(m_attachment.filename);
    const auto icon = AttachmentIconStyle::iconAndColor(name, QString::fromStdString(m_attachment.mimeType));
    SystemSymbol::draw(painter, QRectF(10, 0, 24, height()), icon.symbol.toStdString(), 17,
                       AttachmentIconStyle::color(icon.color, palette()));
    const QRectF text(42, 8, width() - 42 - 36, height() - 16);
    const QFont nameFont = systemFont(12, QFont::Medium);
    painter.setFont(nameFont);
    painter.setPen(primaryColor(palette()));
    painter.drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont).elidedText(name, Qt::ElideMiddle, text.width()));
    painter.setFont(systemFont(10.5));
    painter.setPen(secondaryLabel(palette()));
    painter.drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(m_attachment.formattedSize()));
}

void AttachmentCard::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AttachmentCard::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- AttachmentStrip

AttachmentStrip::AttachmentStrip(ReaderContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);

    m_countRow = new QWidget(this);
    auto* countLayout = new QHBoxLayout(m_countRow);
    countLayout->setContentsMargins(0, 0, 0, 0);
    auto* clip = new QLabel(m_countRow);
    clip->setPixmap(SystemSymbol::icon("paperclip", secondaryLabel(palette()), 14).pixmap(14, 14));
    countLayout->addWidget(clip);
    m_countLabel = makeReaderLabel(QString(), systemFont(kCountTextSize, QFont::Medium), secondaryLabel(palette()),
                                   m_countRow);
    countLayout->addWidget(m_countLabel);
    countLayout->addStretch(1);
    ReaderButton::Look saveAllLook = ReaderLooks::bordered(false, false, "folder.badge.plus");
    saveAllLook.font = systemFont(kCountTextSize, QFont::Medium);
    m_saveAll = new ReaderButton(T::saveAll(), saveAllLook, m_countRow);
    countLayout->addWidget(m_saveAll);
    column->addWidget(m_countRow);

    m_thumbnailRow = sidewaysRow(m_thumbnailLayout, kThumbnailSpacing, this);
    m_thumbnailRow->setFixedHeight(kThumbnailSize.height());
    column->addWidget(m_thumbnailRow);
    m_cardRow = sidewaysRow(m_cardLayout, kCardSpacing, this);
    m_cardRow->setFixedHeight(kCardSize.height());
    column->addWidget(m_cardRow);

    connect(m_saveAll, &QAbstractButton::clicked, this, [this] {
        if (const ReaderAnalysis* analysis = m_context.analysis())
            ReaderFiles::saveAllAttachments(m_context.viewModel(), analysis->content->visibleAttachments);
    });
    connect(&context, &ReaderContext::refreshed, this, &AttachmentStrip::refresh);
    refresh();
}

std::vector<AttachmentThumbnail*> AttachmentStrip::thumbnails() const {
    std::vector<AttachmentThumbnail*> found;
    for (int i = 0; i < m_thumbnailLayout->count(); ++i)
        if (auto* thumb = qobject_cast<AttachmentThumbnail*>(m_thumbnailLayout->itemAt(i)->widget())) found.push_back(thumb);
    return found;
}

std::vector<AttachmentCard*> AttachmentStrip::cards() const {
    std::vector<AttachmentCard*> found;
    for (int i = 0; i < m_cardLayout->count(); ++i)
        if (auto* card = qobject_cast<AttachmentCard*>(m_cardLayout->itemAt(i)->widget())) found.push_back(card);
    return found;
}

void AttachmentStrip::refresh() {
    const ReaderAnalysis* analysis = m_context.analysis();
    const std::vector<MailAttachment> none;
    const auto& visible = analysis ? analysis->content->visibleAttachments : none;
    const std::string id = analysis ? analysis->message.id : std::string();
    tintLabel(m_countLabel, secondaryLabel(palette()));
    m_countLabel->setText(T::attachmentCount(int(visible.size())));
    m_saveAll->setText(T::saveAll());
    m_countRow->setVisible(visible.size() >= 2);
    // Thumbnails and cards are made again only when the attachments change (their bytes arriving
    // turn a card into a thumbnail).
    if (id != m_shownMessageId || visible != m_shownVisible) {
        m_shownMessageId = id;
        m_shownVisible = visible;
        rebuild(analysis ? analysis->content->imageAttachments : none, analysis ? analysis->content->otherAttachments : none);
    }
    m_thumbnailRow->setVisible(!thumbnails().empty());
    m_cardRow->setVisible(!cards().empty());
}

void AttachmentStrip::rebuild(const std::vector<MailAttachment>& images, const std::vector<MailAttachment>& files) {
    clearRow(m_thumbnailLayout);
    clearRow(m_cardLayout);
    MailViewModel* viewModel = &m_context.viewModel();
    ReaderContext* context = &m_context;
    int at = 0;
    for (const MailAttachment& attachment : images) {
        auto* thumb = new AttachmentThumbnail(attachment, m_thumbnailLayout->parentWidget());
        connect(thumb, &QAbstractButton::clicked, this, [context, attachment] {
            context->updateState([&](ReaderViewState& s) { s.previewingAttachment = attachment; });
        });
        connect(thumb, &AttachmentThumbnail::saveRequested, this,
                [viewModel, attachment] { ReaderFiles::saveAttachment(*viewModel, attachment); });
        m_thumbnailLayout->insertWidget(at++, thumb);
    }
    at = 0;
    for (const MailAttachment& attachment : files) {
        auto* card = new AttachmentCard(attachment, m_cardLayout->parentWidget());
        connect(card, &QAbstractButton::clicked, this,
                [viewModel, attachment] { ReaderFiles::openAttachmentInDefaultApp(*viewModel, attachment); });
        connect(card, &AttachmentCard::saveRequested, this,
                [viewModel, attachment] { ReaderFiles::saveAttachment(*viewModel, attachment); });
        m_cardLayout->insertWidget(at++, card);
    }
}

} // namespace tessary
