// The attachment rows of the reader's header: the count with save-all (two or more attachments),
// the image thumbnails that open the lightbox, and the file cards that open or save one file.
#pragma once

#include "Models/MailMessage.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tessary {

class ReaderContext;

// One image attachment: its picture; a click previews it, the save button saves it.
class AttachmentThumbnail : public QAbstractButton {
    Q_OBJECT

public:
    AttachmentThumbnail(const MailAttachment& attachment, QWidget* parent = nullptr);
    QAbstractButton* saveButton() const { return m_save; }
    QSize sizeHint() const override;

signals:
    void saveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage m_image;
    QAbstractButton* m_save;
};

// One file attachment: type symbol, name and size; a click opens it, the save button saves it.
class AttachmentCard : public QAbstractButton {
    Q_OBJECT

public:
    AttachmentCard(const MailAttachment& attachment, QWidget* parent = nullptr);
    QAbstractButton* saveButton() const { return m_save; }
    QSize sizeHint() const override;

signals:
    void saveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MailAttachment m_attachment;
    QAbstractButton* m_save;
    bool m_hovered = false;
};

class AttachmentStrip : public QWidget {
    Q_OBJECT

public:
    AttachmentStrip(ReaderContext& context, QWidget* parent = nullptr);

    QLabel* countLabel() const { return m_countLabel; }
    QAbstractButton* saveAllButton() const { return m_saveAll; }
    std::vector<AttachmentThumbnail*> thumbnails() const;
    std::vector<AttachmentCard*> cards() const;

private:
    void refresh();
    void rebuild(const std::vector<MailAttachment>& images, const std::vector<MailAttachment>& files);

    ReaderContext& m_context;
    QWidget* m_countRow;
    QLabel* m_countLabel;
    QAbstractButton* m_saveAll;
    QWidget* m_thumbnailRow;
    QHBoxLayout* m_thumbnailLayout;
    QWidget* m_cardRow;
    QHBoxLayout* m_cardLayout;
    std::vector<MailAttachment> m_shownVisible;
    std::string m_shownMessageId;
};

} // namespace tessary
