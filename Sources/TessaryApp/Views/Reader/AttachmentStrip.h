// The attachment rows of the reader's header: the count with save-all (two or more attachments),
// the image thumbnails that open the lightbox, and the file cards that open or save one file.
#pragma once

#include "Models/MailMessage.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QMenu;

namespace tessary {

class AnimatedFlag;
class ReaderContext;

// The attachment's picture from the shared cache, decoded at once when it is small; none when it
// is big and not cached (decodeAttachmentImage then decodes it off the GUI thread). A null image
// means the data is missing or no image.
std::optional<QImage> attachmentImageWithoutWaiting(const MailAttachment& attachment);
QCoro::Task<QImage> decodeAttachmentImage(MailAttachment attachment);

// One image attachment: the picture cropped to its frame with the name along the bottom; a click
// previews it, and while the pointer is over it a save button in the corner saves it.
class ImageAttachmentThumb : public QAbstractButton {
    Q_OBJECT

public:
    ImageAttachmentThumb(const MailAttachment& attachment, QWidget* parent = nullptr);

    const MailAttachment& attachment() const { return m_attachment; }
    QAbstractButton* saveButton() const { return m_save; }
    bool isHovered() const;
    // The picture (null while it is being decoded).
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    // Sets the help texts again in the language in effect.
    void retranslate();
    QSize sizeHint() const override;

signals:
    void previewRequested();
    void saveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MailAttachment m_attachment;
    QImage m_image;
    QAbstractButton* m_save;
    AnimatedFlag* m_hover;
};

// One file attachment: type tile, name and size, and a save button; a click opens it, the context
// menu opens or saves it.
class AttachmentCardButton : public QAbstractButton {
    Q_OBJECT

public:
    AttachmentCardButton(const MailAttachment& attachment, QWidget* parent = nullptr);

    const MailAttachment& attachment() const { return m_attachment; }
    QAbstractButton* saveButton() const { return m_save; }
    bool isHovered() const;
    // The context menu: open with the default application, save as.
    QMenu* makeContextMenu(QWidget* parent);
    // The name as drawn (cut to one line).
    QString shownName() const;
    // Sets the help texts again in the language in effect.
    void retranslate();
    QSize sizeHint() const override;

signals:
    void openRequested();
    void saveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF nameRect() const;

    MailAttachment m_attachment;
    // Its name as the reader shows it (a forwarded message named by its subject).
    QString m_name;
    QAbstractButton* m_save;
    AnimatedFlag* m_hover;
};

class AttachmentStrip : public QWidget {
    Q_OBJECT

public:
    AttachmentStrip(ReaderContext& context, QWidget* parent = nullptr);

    QLabel* countLabel() const { return m_countLabel; }
    QAbstractButton* saveAllButton() const { return m_saveAll; }
    std::vector<ImageAttachmentThumb*> thumbnails() const;
    std::vector<AttachmentCardButton*> cards() const;
    // True while a picture is still being decoded off the GUI thread.
    bool isDecoding() const { return m_pendingDecodes > 0; }

private:
    void refresh();
    void rebuild();
    void decodeLater(ImageAttachmentThumb* thumb);
    // A decoding of this generation of rows ended: the picture goes in, or the image becomes a card.
    void takeDecoded(int generation, ImageAttachmentThumb* thumb, const std::string& attachmentId, const QImage& image);

    ReaderContext& m_context;
    QWidget* m_countRow;
    QLabel* m_clip;
    QLabel* m_countLabel;
    QAbstractButton* m_saveAll;
    QWidget* m_thumbnailRow;
    QHBoxLayout* m_thumbnailLayout;
    QWidget* m_cardRow;
    QHBoxLayout* m_cardLayout;
    // What the rows were made from, without the bytes (comparing megabytes on every refresh would
    // cost more than the rows): an attachment whose bytes arrive changes `dataSize`.
    struct Shown {
        std::string id;
        std::string filename;
        std::string mimeType;
        std::int64_t size = 0;
        std::optional<std::size_t> dataSize;
        bool operator==(const Shown&) const = default;
    };
    static std::vector<Shown> shownOf(const std::vector<MailAttachment>& attachments);
    std::vector<Shown> m_shownVisible;
    std::string m_shownMessageId;
    // Image attachments whose data turned out not to decode: shown as cards.
    std::set<std::string> m_undecodable;
    int m_generation = 0;
    int m_pendingDecodes = 0;
};

} // namespace tessary
