// Files, pictures and lengths as the compose window takes them in: attachments read from disk,
// the clipboard's screenshot, pictures decoded under the reader's memory limit, and the body's
// length in user-perceived characters.
#pragma once

#include "Localization/AppLanguage.h"
#include "Models/OutgoingMessage.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>
#include <vector>

class QMimeData;

namespace tessary {

// The MIME type of a file by its name's extension alone; "application/octet-stream" when the
// extension names no type (or there is none).
QString mimeTypeForFileName(const QString& fileName);

// The whole file as an attachment, or none when it is no regular file or cannot be read: a FIFO
// or a device would block the reader or never end. Blocking: call it on the worker pool.
std::optional<OutgoingAttachment> readAttachmentFile(const QString& path);
// The files that could be read, in the given order.
std::vector<OutgoingAttachment> readAttachmentFiles(const QStringList& paths);

// A picture decoded as the reader decodes attachments: a null image when the data is no picture
// or would take more memory than the reader allows.
QImage decodeImageBounded(const QByteArray& data);
// The same for a regular file; null for anything else.
QImage readImageFileBounded(const QString& path);

// The picture encoded as PNG; empty when it cannot be.
QByteArray encodedPNG(const QImage& image);
Bytes bytesOf(const QByteArray& bytes);

// The clipboard's picture as PNG bytes: PNG data as it is, else another picture form encoded as
// PNG; empty when there is none (also when the PNG data is present but empty).
QByteArray clipboardScreenshotPNG(const QMimeData& clipboard);
// "截图-HHmmss.png" in the language in effect.
QString screenshotFileName(ResolvedLanguage language, const QTime& time);

// The local file paths of a drop; none when it carries no local file.
QStringList droppedLocalFiles(const QMimeData& drop);

// A byte count as a file size, as the rest of the application writes it.
QString fileSizeText(qint64 bytes);
// The number of user-perceived characters of `text` (a flag or a skin-toned face is one).
qsizetype graphemeCount(const QString& text);

} // namespace tessary
