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

// The largest file the window attaches. A message is built, encoded and handed to the transport
// whole in memory, so a file above this is refused from its size alone, before any byte is read;
// the warning above 20 MiB in total stays a warning below it. Written in decimal units, as the
// window shows sizes ("250 MB").
inline constexpr qint64 attachmentFileLimit = 250'000'000;

// Why a file could not be attached.
enum class AttachmentRefusal { missing, notRegularFile, unreadable, tooLarge };

struct RefusedFile {
    QString name; // the file name, as its chip would have shown it
    AttachmentRefusal reason;

    bool operator==(const RefusedFile&) const = default;
};

// One file read as an attachment: exactly one of the two is set.
struct AttachmentFileRead {
    std::optional<OutgoingAttachment> attachment;
    std::optional<AttachmentRefusal> refusal;
};

// The whole file as an attachment, or why not: a FIFO or a device would block the reader or never
// end, so only a regular file is read, and only when fstat gives it no more than `limit` bytes.
// Blocking: call it on the worker pool.
AttachmentFileRead readAttachmentFile(const QString& path, qint64 limit = attachmentFileLimit);

// A batch of files: those read, in the given order, and those refused, in the same order.
struct AttachmentBatch {
    std::vector<OutgoingAttachment> read;
    std::vector<RefusedFile> refused;
};
AttachmentBatch readAttachmentFiles(const QStringList& paths, qint64 limit = attachmentFileLimit);

// The window's one error text for a batch's refused files: a line per file, naming it and why,
// in the language in effect.
QString refusedFilesText(const std::vector<RefusedFile>& refused);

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
