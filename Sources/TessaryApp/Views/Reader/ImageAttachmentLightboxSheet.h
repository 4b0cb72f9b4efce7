// The sheet that shows one image attachment large, with copy, save and close.
#pragma once

#include "Models/MailMessage.h"

#include <QDialog>

namespace tessary {

class ReaderContext;

class ImageAttachmentLightboxSheet : public QDialog {
    Q_OBJECT

public:
    ImageAttachmentLightboxSheet(ReaderContext& context, MailAttachment attachment, QWidget* parent = nullptr);

    const MailAttachment& attachment() const { return m_attachment; }

private:
    ReaderContext& m_context;
    MailAttachment m_attachment;
};

} // namespace tessary
