// The sheet that shows one image attachment large, with copy, save and close.
#pragma once

#include "Models/MailMessage.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QAbstractButton;
class QLabel;

namespace tessary {

class OneLineLabel;
class ReaderContext;

class ImageAttachmentLightboxSheet : public QDialog {
    Q_OBJECT

public:
    // The reader's lightbox: saving goes through the reader's save routine, copying through its
    // copy of the image with a banner.
    ImageAttachmentLightboxSheet(ReaderContext& context, MailAttachment attachment, QWidget* parent = nullptr);
    // A lightbox whose buttons call the given actions; neither closes the sheet.
    ImageAttachmentLightboxSheet(MailAttachment attachment, std::function<void()> onSave,
                                 std::function<void()> onCopyImage, QWidget* parent = nullptr);

    const MailAttachment& attachment() const { return m_attachment; }
    // The picture drawn; null while it is decoded and when the data is no image.
    QImage image() const;
    // Where the picture is drawn inside the image area (empty without a picture).
    QRectF pictureRect() const;
    // True once the picture has been looked up (decoding big images happens off the GUI thread).
    bool isImageSettled() const { return m_imageSettled; }

    QLabel* nameLabel() const;
    QLabel* sizeLabel() const { return m_size; }
    QAbstractButton* copyButton() const { return m_copy; }
    QAbstractButton* saveButton() const { return m_save; }
    QAbstractButton* closeButton() const { return m_close; }

signals:
    void imageSettled();

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void loadImage();
    void setImage(const QImage& image);
    void applyColors();

    MailAttachment m_attachment;
    std::function<void()> m_onSave;
    std::function<void()> m_onCopyImage;
    OneLineLabel* m_name = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_icon = nullptr;
    QAbstractButton* m_copy = nullptr;
    QAbstractButton* m_save = nullptr;
    QAbstractButton* m_close = nullptr;
    QWidget* m_imageArea = nullptr;
    bool m_imageSettled = false;
};

} // namespace tessary
