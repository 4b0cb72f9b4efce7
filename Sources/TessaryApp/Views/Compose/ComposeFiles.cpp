#include "Views/Compose/ComposeFiles.h"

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

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary {
namespace {

// The whole regular file at `path`; none for anything else. The file is opened without blocking
// and checked on the open descriptor, so a FIFO put in its place meanwhile is not waited on.
std::optional<QByteArray> readRegularFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray contents;
    contents.reserve(qsizetype(status.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        contents.append(chunk, qsizetype(got));
    }
    ::close(fd);
    return contents;
}

} // namespace

QByteArray encodedPNG(const QImage& image) {
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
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

std::optional<OutgoingAttachment> readAttachmentFile(const QString& path) {
    const std::optional<QByteArray> contents = readRegularFile(path);
    if (!contents) return std::nullopt;
    const QString name = QFileInfo(path).fileName();
    return OutgoingAttachment{.id = Uuid::random(),
                              .filename = name.toStdString(),
                              .mimeType = mimeTypeForFileName(name).toStdString(),
                              .data = bytesOf(*contents),
                              .contentId = std::nullopt,
                              .isInline = false};
}

std::vector<OutgoingAttachment> readAttachmentFiles(const QStringList& paths) {
    std::vector<OutgoingAttachment> read;
    for (const QString& path : paths)
        if (auto attachment = readAttachmentFile(path)) read.push_back(std::move(*attachment));
    return read;
}

QImage decodeImageBounded(const QByteArray& data) {
    if (data.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(int(AttachmentImageCache::decodeLimit / (1024 * 1024)));
    return reader.read();
}

QImage readImageFileBounded(const QString& path) {
    const std::optional<QByteArray> contents = readRegularFile(path);
    return contents ? decodeImageBounded(*contents) : QImage();
}

QByteArray clipboardScreenshotPNG(const QMimeData& clipboard) {
    const QString png = QStringLiteral("image/png");
    if (clipboard.hasFormat(png)) return clipboard.data(png);
    QStringList others;
    if (clipboard.hasFormat(QStringLiteral("image/tiff"))) others << QStringLiteral("image/tiff");
    for (const QString& format : clipboard.formats())
        if (format.startsWith(QStringLiteral("image/")) && !others.contains(format)) others << format;
    for (const QString& format : others)
        if (QByteArray bytes = encodedPNG(decodeImageBounded(clipboard.data(format))); !bytes.isEmpty()) return bytes;
    return {};
}

QString screenshotFileName(ResolvedLanguage language, const QTime& time) {
    const QString stamp = time.toString(QStringLiteral("HHmmss"));
    switch (language) {
    case ResolvedLanguage::english: return QStringLiteral("Screenshot-") + stamp + QStringLiteral(".png");
    case ResolvedLanguage::japanese: return QStringLiteral("スクリーンショット-") + stamp + QStringLiteral(".png");
    case ResolvedLanguage::chinese: break;
    }
    return QStringLiteral("截图-") + stamp + QStringLiteral(".png");
}

QStringList droppedLocalFiles(const QMimeData& drop) {
    QStringList files;
    for (const QUrl& url : drop.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files << url.toLocalFile();
    return files;
}

QString fileSizeText(qint64 bytes) { return QString::fromStdString(format::fileSize(bytes)); }

qsizetype graphemeCount(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return qsizetype(text::graphemeClusters(std::string_view(utf8.constData(), size_t(utf8.size()))).size());
}

} // namespace tessary
