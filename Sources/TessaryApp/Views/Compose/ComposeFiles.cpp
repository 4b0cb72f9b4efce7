/*
 * Takes in files, clipboard pictures and drops for the compose window, and measures sizes and text
 * length. Attachments and picture files both go through readRegularFile, which yields either the
 * bytes or a refusal. A batch is sorted into attachments and refusals, and refusedFilesText later
 * turns the refusals into one message. Pictures from disk, and clipboard pictures that are not
 * already PNG, pass through decodeImageBounded, so one memory limit covers both.
 */
#include "Views/Compose/ComposeFiles.h"

#include "Localization/L10n.h"
#include "Views/DesignSystem/AttachmentImageCache.h"

#include "Platform/Format.h"
#include "Platform/Graphemes.h"
#include "Platform/Uuid.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <variant>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary {
namespace {

// The whole regular file at `path`, or why not. The file is opened without blocking and checked on
// the open descriptor, so a FIFO put in its place meanwhile is not waited on; its size is checked
// before any byte is read, and again while reading, for a file that grows.
std::variant<Bytes, AttachmentRefusal> readRegularFile(const QString& path, qint64 limit) {
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, O_NOCTTY keeps a
    // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // ENOTDIR means that a parent in the path is not a directory, so the file is as absent as with
    // ENOENT.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? AttachmentRefusal::missing : AttachmentRefusal::unreadable;
    // Once the open has succeeded, each early return goes through here, or the descriptor would
    // leak.
    const auto refuse = [fd](AttachmentRefusal reason) {
        ::close(fd);
        return reason;
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0) return refuse(AttachmentRefusal::unreadable);
    if (!S_ISREG(status.st_mode)) return refuse(AttachmentRefusal::notRegularFile);
    if (status.st_size > limit) return refuse(AttachmentRefusal::tooLarge);
    // Read straight into the attachment's bytes: one copy of the file in memory, never two.
    Bytes contents(std::size_t(status.st_size));
    std::size_t filled = 0;
    for (;;) {
        // An empty file gets here at once, with both counts at 0. After an insert the two are
        // equal again, so a growing file is probed until its end or the limit.
        if (filled == contents.size()) {
            // At the size fstat gave, one more read tells the end from a file that grew meanwhile;
            // it goes to a buffer of its own, since growing the bytes would copy them all.
            std::uint8_t probe[65536];
            const ssize_t more = ::read(fd, probe, sizeof probe);
            if (more < 0) {
                if (errno == EINTR) continue;
                return refuse(AttachmentRefusal::unreadable);
            }
            if (more == 0) break;
            // Tested before the insert, so the bytes never pass the limit: with 249,999,000 read
            // and 2,000 more against 250,000,000, the file is refused.
            if (qint64(filled) + more > limit) return refuse(AttachmentRefusal::tooLarge);
            contents.insert(contents.end(), probe, probe + more);
            filled += std::size_t(more);
            continue;
        }
        const ssize_t got = ::read(fd, contents.data() + filled, contents.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return refuse(AttachmentRefusal::unreadable);
        }
        // An early end: a file of 1,000 bytes cut to 600 stops here with `filled` at 600, and the
        // resize below drops the 400 zero bytes left over.
        if (got == 0) break;
        filled += std::size_t(got);
    }
    ::close(fd);
    contents.resize(filled); // a file that shrank meanwhile
    return contents;
}

// The switch has no default, so a compiler can point out a new reason that lacks a text; the empty
// string after it is reached only by a value outside the enum.
QString refusalReason(AttachmentRefusal reason) {
    const L10n& l10n = L10n::shared();
    switch (reason) {
    case AttachmentRefusal::missing: return l10n.t(QStringLiteral("文件已不存在"));
    case AttachmentRefusal::notRegularFile: return l10n.t(QStringLiteral("不是普通文件"));
    case AttachmentRefusal::unreadable: return l10n.t(QStringLiteral("无法读取该文件"));
    case AttachmentRefusal::tooLarge:
        return l10n.t(QStringLiteral("文件超过 %1 的上限"), fileSizeText(attachmentFileLimit));
    }
    return {};
}

} // namespace

QByteArray encodedPNG(const QImage& image) {
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file extension for the writer to choose by.
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return {};
    return bytes;
}

Bytes bytesOf(const QByteArray& bytes) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return Bytes(begin, begin + bytes.size());
}

QString mimeTypeForFileName(const QString& fileName) {
    // Only the extension speaks: the database also knows whole names such as "README".
    const QString extension = QFileInfo(fileName).suffix();
    if (extension.isEmpty()) return QStringLiteral("application/octet-stream");
    static const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return QStringLiteral("application/octet-stream");
    return type.name();
}

AttachmentFileRead readAttachmentFile(const QString& path, qint64 limit) {
    // The limit holds for this one file; readAttachmentFiles passes the same limit to each and
    // adds up no total.
    std::variant<Bytes, AttachmentRefusal> contents = readRegularFile(path, limit);
    if (const auto* refusal = std::get_if<AttachmentRefusal>(&contents)) return {.refusal = *refusal};
    const QString name = QFileInfo(path).fileName();
    // The id is random for each read, so the same path given twice makes two separate attachments.
    // The bytes are moved out of the variant, which keeps a large file from being copied.
    return {.attachment = OutgoingAttachment{.id = Uuid::random(),
                                             .filename = name.toStdString(),
                                             .mimeType = mimeTypeForFileName(name).toStdString(),
                                             .data = std::move(std::get<Bytes>(contents)),
                                             .contentId = std::nullopt,
                                             .isInline = false}};
}

AttachmentBatch readAttachmentFiles(const QStringList& paths, qint64 limit) {
    AttachmentBatch batch;
    for (const QString& path : paths) {
        AttachmentFileRead file = readAttachmentFile(path, limit);
        if (file.attachment)
            batch.read.push_back(std::move(*file.attachment));
        else
            batch.refused.push_back({.name = QFileInfo(path).fileName(), .reason = *file.refusal});
    }
    return batch;
}

QString refusedFilesText(const std::vector<RefusedFile>& refused) {
    QStringList lines;
    for (const RefusedFile& file : refused)
        lines << L10n::shared().t(QStringLiteral("无法添加附件「%1」：%2"), file.name, refusalReason(file.reason));
    return lines.join(QLatin1Char('\n'));
}

QImage decodeImageBounded(const QByteArray& data) {
    if (data.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader counts this limit in megabytes, hence the division. It is a static setting of
    // QImageReader, so it applies to the other readers in the process too.
    reader.setAllocationLimit(int(AttachmentImageCache::decodeLimit / (1024 * 1024)));
    return reader.read();
}

QImage readImageFileBounded(const QString& path) {
    const std::variant<Bytes, AttachmentRefusal> contents = readRegularFile(path, attachmentFileLimit);
    const auto* bytes = std::get_if<Bytes>(&contents);
    if (!bytes) return {};
    // fromRawData copies nothing: the array points into `contents`, which must stay alive until
    // the decoding is done. The returned image has pixels of its own.
    return decodeImageBounded(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
}

QByteArray clipboardScreenshotPNG(const QMimeData& clipboard) {
    const QString png = QStringLiteral("image/png");
    // PNG data is handed on without being decoded, so it is not checked here to be a picture.
    if (clipboard.hasFormat(png)) return clipboard.data(png);
    QStringList others;
    // TIFF is tried first, then the other image forms in the order the clipboard offers them:
    // "image/bmp, image/tiff" is tried as TIFF, then BMP. The first that decodes and encodes wins.
    if (clipboard.hasFormat(QStringLiteral("image/tiff"))) others << QStringLiteral("image/tiff");
    for (const QString& format : clipboard.formats())
        if (format.startsWith(QStringLiteral("image/")) && !others.contains(format)) others << format;
    for (const QString& format : others)
        if (QByteArray bytes = encodedPNG(decodeImageBounded(clipboard.data(format))); !bytes.isEmpty()) return bytes;
    return {};
}

QString screenshotFileName(ResolvedLanguage language, const QTime& time) {
    // The digits carry no separators: 14:05:09 gives "140509".
    return L10n::textIn(language, QStringLiteral("截图-%1.png"), time.toString(QStringLiteral("HHmmss")));
}

QStringList droppedLocalFiles(const QMimeData& drop) {
    QStringList files;
    for (const QUrl& url : drop.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files << url.toLocalFile();
    return files;
}

QString fileSizeText(qint64 bytes) { return QString::fromStdString(format::fileSize(bytes)); }

qsizetype graphemeCount(const QString& text) {
    // Held in a local because the string view below only points into it.
    const QByteArray utf8 = text.toUtf8();
    return qsizetype(text::graphemeClusters(std::string_view(utf8.constData(), size_t(utf8.size()))).size());
}

} // namespace tessary
