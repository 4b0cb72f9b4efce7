// What the reader and the attachment centre write to disk and hand to the desktop: attachments
// saved one by one or all into a folder, attachments opened with the desktop's default application
// through a private temporary copy, and a message's HTML opened in the default browser. The writes
// run on the worker pool; every outcome is reported through the presentation area's banner.
#pragma once

#include "Models/MailMessage.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

class PresentationArea;
class Windows;
struct DesktopServices;

namespace MessageFiles {

// How a file handed to the desktop's opener fared: the opener's exit status, or none when no
// opener could be started.
struct OpenOutcome {
    std::optional<int> exitStatus;
    bool opened() const { return exitStatus == 0; }
    // The desktop has nothing that opens the file (xdg-open's status 3, or no opener at all).
    bool noHandler() const { return !exitStatus || *exitStatus == 3; }
};

// How files and URLs reach the desktop. Tests replace the members; the defaults are
// QDesktopServices::openUrl, `xdg-open` awaited to its end, and `xdg-mime query default`.
struct DesktopHandoff {
    std::function<bool(const QUrl&)> open;
    // Opens a local file and waits for the opener's answer (a viewer the opener runs in its own
    // place is waited for as long as it runs).
    std::function<QCoro::Task<OpenOutcome>(const QString& path)> openFile;
    // The desktop entry that opens a MIME type by default; empty when there is none.
    std::function<QString(const QString& mimeType)> defaultApplication;
};
DesktopHandoff& desktopHandoff();

// A forwarded message (message/rfc822) that the sender left without a file name of its own
// carries its subject, made a plain file name, and ".eml"; any other attachment its own name.
std::string attachmentFileName(const MailAttachment& attachment);
// Whether the attachment is a whole message, which opens in our own .eml preview.
bool isMessageAttachment(const MailAttachment& attachment);

// The sender's file name as one plain name for a folder of ours: "/" and "\" become "_", control
// characters and leading dots go, at most 255 bytes (the extension kept); "Tessary-Attachment"
// when nothing usable is left.
std::string plainFileName(std::string_view senderName);

// Whether the desktop would run code when opening a file of this name and content (by the name
// and by the sniffed content, whichever says so).
bool runsCodeWhenOpened(const QString& fileName, const Bytes& data);

// Creates `name` in `folder` exclusively; when it exists, "stem (2).ext", "stem (3).ext", …
// Returns the name written. Other failures throw std::system_error.
std::string writeUnderFreeName(const std::filesystem::path& folder, const std::string& name, std::string_view data);

// The page opened in the browser: the scrubbed, embeddable body under a policy that runs no
// script, loads only HTTPS and data images, posts no form and sets no base address.
QString browserPage(const std::string& subject, const std::string& htmlBody);

// The banners of saving and opening one attachment: a saved file (by the attachment's own name)
// and a failed write (by the failure's text). Another page may word them its own way.
struct AttachmentBanners {
    std::function<QString(const QString& filename)> saved;
    std::function<QString(const QString& failure)> saveFailed;
    std::function<QString(const QString& failure)> openFailed;
};
AttachmentBanners readerAttachmentBanners();

// Each writes on the worker pool and reports through the presentation's banner; a missing folder
// or save location (cancelled panel of `desktop`) ends without a word. A forwarded message opens
// in `windows`' own .eml preview.
QCoro::Task<> saveAllAttachments(PresentationArea& presentation, const DesktopServices& desktop,
                                 std::vector<MailAttachment> attachments);
QCoro::Task<> saveAttachment(PresentationArea& presentation, const DesktopServices& desktop, MailAttachment attachment,
                             AttachmentBanners banners = readerAttachmentBanners());
QCoro::Task<> openAttachmentInDefaultApp(PresentationArea& presentation, Windows& windows, MailAttachment attachment,
                                         AttachmentBanners banners = readerAttachmentBanners());
QCoro::Task<> openHTMLInDefaultBrowser(PresentationArea& presentation, MailMessage message);

} // namespace MessageFiles
} // namespace tessary
