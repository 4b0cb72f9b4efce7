#include "Views/Reader/ImageAttachmentLightboxSheet.h"

#include "Views/Reader/ReaderContext.h"

namespace tessary {

ImageAttachmentLightboxSheet::ImageAttachmentLightboxSheet(ReaderContext& context, MailAttachment attachment,
                                                           QWidget* parent)
    : QDialog(parent), m_context(context), m_attachment(std::move(attachment)) {}

} // namespace tessary
