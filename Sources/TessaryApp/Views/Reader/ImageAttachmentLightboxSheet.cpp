/*
 * Builds a fixed-size dialog with a header row of name, size and buttons above an area that paints
 * the picture. Both constructors end in build(), which creates the widgets, connects the buttons
 * to the two stored actions and then colours the labels and looks the picture up. The picture
 * arrives at once if it is ready without waiting, otherwise from a coroutine that may finish after
 * the dialog is gone. Either way it passes through setImage(), which marks the lookup as settled
 * and announces it.
 */
#include "Views/Reader/ImageAttachmentLightboxSheet.h"

#include "Localization/L10n.h"
#include "Views/DesignSystem/AttachmentIconStyle.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/MessageFileOperations.h"
#include "Views/DesignSystem/OneLineLabel.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/AttachmentStrip.h"
#include "Views/Reader/ReaderContext.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;

constexpr QSize kSheetSize(760, 560);
constexpr QMargins kHeaderPadding(18, 12, 18, 12);
constexpr int kHeaderSpacing = 10;
constexpr qreal kIconSize = 15;
constexpr qreal kNameTextSize = 13.5;
constexpr qreal kButtonTextSize = 12;
constexpr QSize kCloseSize(24, 24);
constexpr qreal kCloseSymbolSize = 11;
constexpr QSize kImageAreaMinimum(640, 460);
constexpr qreal kImagePadding = 20;
constexpr double kBackdropOpacity = 0.04;
// The backdrop with the picture scaled to fit inside it, less the padding, keeping its proportions
// (also scaled up when it is smaller).
class ImageArea : public QWidget {
public:
    explicit ImageArea(QWidget* parent) : QWidget(parent) {
        setMinimumSize(kImageAreaMinimum);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void setImage(QImage image) {
        m_image = std::move(image);
        update();
    }
    const QImage& image() const { return m_image; }
    // The rectangle is computed afresh from the current size, so painting and the dialog's
    // pictureRect() agree. In an area of 640 by 460 the padding leaves 600 by 420; a picture of
    // 1200 by 600 is fitted to 600 by 300 and centred, with its corner at 20, 80.
    QRectF pictureRect() const {
        if (m_image.isNull())
            return {};
        const QRectF room = QRectF(rect()).adjusted(kImagePadding, kImagePadding, -kImagePadding, -kImagePadding);
        const QSizeF fitted = QSizeF(m_image.size()).scaled(room.size(), Qt::KeepAspectRatio);
        return QRectF(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, int(kBackdropOpacity * 255)));
        // A null picture leaves the plain backdrop, both while decoding runs and when decoding
        // gave nothing.
        if (m_image.isNull())
            return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pictureRect(), m_image);
    }

private:
    QImage m_image;
};

ShapeButton::Look closeLook() {
    ShapeButton::Look look;
    look.symbol = "xmark";
    look.symbolSize = kCloseSymbolSize;
    look.font = systemFont(kCloseSymbolSize, QFont::Bold);
    look.color = [](const QPalette& pal) { return secondaryLabel(pal); };
    look.fill = [](const QPalette& pal) { return VelinTheme::subtleFill.resolve(pal); };
    look.fixedSize = kCloseSize;
    look.circle = true;
    return look;
}

} // namespace

ImageAttachmentLightboxSheet::ImageAttachmentLightboxSheet(ReaderContext& context, MailAttachment attachment,
                                                           QWidget* parent)
    : QDialog(parent), m_attachment(std::move(attachment)) {
    // The actions hold a guarded pointer, so a click after the reader context has been destroyed
    // does nothing instead of reaching a dead object.
    QPointer<ReaderContext> reader(&context);
    // Copied from the member, because the parameter has already been moved from. The actions own
    // their copy and do not depend on the dialog.
    const MailAttachment shown = m_attachment;
    m_onSave = [reader, shown] {
        if (reader)
            MessageFiles::saveAttachment(reader->presentation(), reader->desktop(), shown);
    };
    m_onCopyImage = [reader, shown] {
        if (reader)
            reader->copyImage(shown);
    };
    build();
}

ImageAttachmentLightboxSheet::ImageAttachmentLightboxSheet(MailAttachment attachment, std::function<void()> onSave,
                                                           std::function<void()> onCopyImage, QWidget* parent)
    : QDialog(parent), m_attachment(std::move(attachment)), m_onSave(std::move(onSave)),
      m_onCopyImage(std::move(onCopyImage)) {
    build();
}

// The member is a plain QWidget pointer because ImageArea is known only inside this source. The
// cast holds as long as build() is what fills m_imageArea.
QImage ImageAttachmentLightboxSheet::image() const { return static_cast<ImageArea*>(m_imageArea)->image(); }
QRectF ImageAttachmentLightboxSheet::pictureRect() const {
    return static_cast<ImageArea*>(m_imageArea)->pictureRect();
}
QLabel* ImageAttachmentLightboxSheet::nameLabel() const { return m_name; }

void ImageAttachmentLightboxSheet::build() {
    const QString fileName = QString::fromStdString(m_attachment.filename);
    setWindowTitle(fileName);
    setFixedSize(kSheetSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new ShapeSurface(0, [](const QPalette& pal) { return VelinTheme::windowCanvas.resolve(pal); }, {},
                                     this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kHeaderPadding);
    row->setSpacing(kHeaderSpacing);
    m_icon = new QLabel(header);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    m_name = new OneLineLabel(header);
    m_name->setFont(systemFont(kNameTextSize, QFont::DemiBold));
    m_name->setFullText(fileName);
    m_size = new QLabel(QString::fromStdString(m_attachment.formattedSize()), header);
    m_size->setFont(captionFont());
    names->addWidget(m_name);
    names->addWidget(m_size);
    // The name gives way before the buttons do.
    row->addLayout(names, 1);

    const L10n& l10n = L10n::shared();
    // The looks are complete presets whose font alone is replaced, so the two buttons share a text
    // size while the save button is heavier.
    ShapeButton::Look copyLook = ButtonLooks::bordered(false, true, "doc.on.doc");
    copyLook.font = systemFont(kButtonTextSize);
    m_copy = new ShapeButton(l10n.t(u"复制图片"_s), copyLook, header);
    m_copy->setObjectName(u"lightboxCopy"_s);
    ShapeButton::Look saveLook = ButtonLooks::bordered(true, true, "arrow.down.circle.fill");
    saveLook.font = systemFont(kButtonTextSize, QFont::Medium);
    m_save = new ShapeButton(l10n.t(u"保存到本地"_s), saveLook, header);
    m_save->setObjectName(u"lightboxSave"_s);
    m_close = new ShapeButton(QString(), closeLook(), header);
    m_close->setObjectName(u"lightboxClose"_s);
    m_close->setAccessibleName(l10n.t(u"关闭"_s));
    for (QAbstractButton* button : {m_copy, m_save, m_close})
        row->addWidget(button, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(makeHairline([](const QPalette& pal) { return VelinTheme::hairline.resolve(pal); }, this));

    // The stretch gives the picture whatever height the header and the hairline leave of the fixed
    // 560.
    m_imageArea = new ImageArea(this);
    column->addWidget(m_imageArea, 1);

    // An empty action is allowed: it is tested at the click, so a sheet made without one has a
    // button that does nothing.
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (m_onCopyImage)
            m_onCopyImage();
    });
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        if (m_onSave)
            m_onSave();
    });
    // The sheet's cancel action, like Escape.
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    // These two come last because they use the widgets made above: the colours need the icon, name
    // and size labels, and a picture that is ready goes straight into the image area.
    applyColors();
    loadImage();
}

void ImageAttachmentLightboxSheet::loadImage() {
    // When the lookup succeeds here, imageSettled is emitted while the constructor still runs,
    // before a caller can connect to it. Callers therefore have to check isImageSettled() first
    // and wait for the signal only when it is false.
    if (const std::optional<QImage> image = attachmentImageWithoutWaiting(m_attachment)) {
        setImage(*image);
        return;
    }
    // The lambda captures nothing on purpose. Its parameters are copied into the coroutine and
    // survive the wait, while captures would live in the lambda object, which is gone once this
    // method returns.
    auto decode = [](QPointer<ImageAttachmentLightboxSheet> sheet, MailAttachment attachment) -> QCoro::Task<> {
        const QImage decoded = co_await decodeAttachmentImage(attachment);
        // The dialog may have been closed and deleted during decoding, and then the result is
        // dropped. A failed decode that yields a null image still counts as settled.
        if (sheet)
            sheet->setImage(decoded);
    };
    decode(QPointer<ImageAttachmentLightboxSheet>(this), m_attachment);
}

void ImageAttachmentLightboxSheet::setImage(const QImage& image) {
    static_cast<ImageArea*>(m_imageArea)->setImage(image);
    // Set before the signal, so a slot that asks isImageSettled() gets true.
    m_imageSettled = true;
    emit imageSettled();
}

// The pixmap and the label palettes carry fixed colours that do not follow a new scheme by
// themselves, so this runs again on a palette change. It sets palettes on the child labels and not
// on the dialog, so it does not trigger itself.
void ImageAttachmentLightboxSheet::applyColors() {
    m_icon->setPixmap(SystemSymbol::icon("photo.fill", AttachmentIconStyle::color(AttachmentIconStyle::Tint::purple,
                                                                                  palette()),
                                         int(kIconSize * 1.2))
                          .pixmap(int(kIconSize * 1.2), int(kIconSize * 1.2)));
    QPalette names = m_name->palette();
    names.setColor(QPalette::WindowText, primaryColor(palette()));
    m_name->setPalette(names);
    QPalette size = m_size->palette();
    size.setColor(QPalette::WindowText, secondaryLabel(palette()));
    m_size->setPalette(size);
}

void ImageAttachmentLightboxSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

} // namespace tessary
