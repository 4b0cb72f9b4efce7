// Everything written here stays inside a folder the user chose or our private temporary
// folder: names from the sender are reduced to one plain component, new files are created
// exclusively (never through an existing file or a planted link) and never executable.
#include "Views/DesignSystem/MessageFileOperations.h"

#include "Localization/L10n.h"
#include "MIME/MIMEParser.h"
#include "MIME/QuotedEmailHTMLBuilder.h"
#include "Platform/FileNames.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ViewModelTasks.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/ReaderHTMLScrub.h"

#include <QChar>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <QCoroProcess>

#include <array>
#include <cerrno>
#include <exception>
#include <system_error>

namespace tessary::MessageFiles {
namespace {

using namespace Qt::StringLiterals;

// Extensions (compared in any letter case) whose handler on this desktop runs or installs what is
// in the file, and the Windows ones a compatibility layer would run.
constexpr std::array executableExtensions = {
    "desktop", "sh",  "run", "bin", "appimage", "jar", "deb", "rpm", "flatpakref", "flatpakrepo", "snap",
    "bat",     "cmd", "vbs", "ps1", "lnk",      "exe", "msi",
};

// Types, named or sniffed from the content, whose default handler runs or installs what is in the
// file (script types inherit application/x-executable).
constexpr std::array executableTypes = {
    "application/x-executable",      "application/x-sharedlib",
    "application/x-pie-executable",  "application/x-desktop",
    "application/x-shellscript",     "application/x-ms-dos-executable",
    "application/x-ms-ne-executable", "application/x-msdownload",
    "application/x-msi",             "application/x-ms-shortcut",
    "application/x-bat",             "application/x-msdos-program",
    "text/vbscript",                 "application/java-archive",
    "application/x-java-archive",    "application/vnd.microsoft.portable-executable",
    "application/vnd.debian.binary-package", "application/x-rpm",
    "application/vnd.appimage",      "application/x-iso9660-appimage",
    "application/vnd.flatpak.ref",   "application/vnd.flatpak.repo",
    "application/vnd.snap",
};

// Blocks its thread while the tool runs, which is why the opening path reaches it through a
// worker. A failed start, a timeout, a crash and a non-zero exit all give the same empty answer as
// having no default application.
QString defaultApplicationByXdgMime(const QString& mimeType) {
    QProcess process;
    process.start(u"xdg-mime"_s, {u"query"_s, u"default"_s, mimeType});
    // False after 10 seconds, and also when the tool never started. The kill and the short second
    // wait let the process end before its QProcess is destroyed.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The type or one of its parents has a default application.
QString handlerFor(const QMimeType& type) {
    // The type's own name is asked first, then its ancestors, so the most specific handler wins:
    // text/csv before text/plain. With the default lookup each name costs one run of xdg-mime.
    QStringList names{type.name()};
    names += type.allAncestors();
    for (const QString& name : names) {
        QString handler = desktopHandoff().defaultApplication(name);
        if (!handler.isEmpty()) return handler;
    }
    return {};
}

QString describe(const std::exception& error) { return QString::fromUtf8(error.what()); }

// The opener in the foreground, waited for to its end: QDesktopServices::openUrl only says that it
// started, where its status says whether the file found an application (xdg-open: 0 opened,
// 3 nothing to open it with, 4 the application failed).
QCoro::Task<OpenOutcome> openWithXdgOpen(QString path) {
    const QString opener = QStandardPaths::findExecutable(u"xdg-open"_s);
    // An outcome without an exit status counts as noHandler(), so a desktop without xdg-open gets
    // the same banner as one without a fitting application.
    if (opener.isEmpty()) co_return OpenOutcome{};
    // Without a parent and kept while it runs: a viewer that the opener runs in its own place
    // lives on when the program quits.
    auto* process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList arguments{path};
    const bool started = co_await qCoro(process).start(opener, arguments);
    if (!started) {
        // Deleted through the event loop, because the coroutine may have been resumed from inside
        // one of this process's own signals.
        process->deleteLater();
        co_return OpenOutcome{};
    }
    // No time limit: a viewer that the opener runs in its own place holds this coroutine until the
    // viewer is closed.
    co_await qCoro(process).waitForFinished(-1);
    // A crash becomes -1, which is neither opened() nor noHandler(), so the caller reports it as a
    // failed opening. Real exit codes are not negative and cannot be mistaken for it.
    const OpenOutcome outcome{.exitStatus = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1};
    process->deleteLater();
    co_return outcome;
}

// The part's header section: all a name needs, without walking a large forwarded body.
Bytes headerSection(const Bytes& message) {
    static constexpr std::string_view endings[] = {"\r\n\r\n", "\n\n"};
    const std::string_view text = stringViewFromBytes(message);
    // Without a blank line the whole part counts as headers.
    std::size_t end = text.size();
    for (const std::string_view ending : endings) {
        const std::size_t at = text.find(ending);
        // The earlier of the two blank-line forms wins, and the blank line itself is kept. In
        // "Subject: A\r\n\r\nHi" it is found at 10 and is 4 long, so the first 14 bytes are
        // returned.
        if (at != std::string_view::npos) end = std::min(end, at + ending.size());
    }
    return Bytes(message.begin(), message.begin() + std::ptrdiff_t(end));
}

} // namespace

// One shared instance, handed out by reference, so a replaced member takes effect for later calls.
// defaultApplication is called on a worker thread, so a replacement has to be able to run there,
// and members should not be swapped while an opening is under way.
DesktopHandoff& desktopHandoff() {
    static DesktopHandoff handoff{.open = [](const QUrl& url) { return QDesktopServices::openUrl(url); },
                                  .openFile = openWithXdgOpen,
                                  .defaultApplication = defaultApplicationByXdgMime};
    return handoff;
}

// Either sign is enough: a part sent as application/octet-stream but named "note.EML" is a message
// too. A true answer also makes openAttachmentInDefaultApp skip the check for runnable files,
// since the message goes to the program's own preview.
bool isMessageAttachment(const MailAttachment& attachment) {
    return text::lowercased(attachment.mimeType) == "message/rfc822" ||
           text::lowercased(text::pathExtension(attachment.filename)) == "eml";
}

// Only the generated name passes through plainFileName here. The early returns give the sender's
// name unchanged, which suits a banner, so callers must reduce the result with plainFileName
// before using it in a path.
std::string attachmentFileName(const MailAttachment& attachment) {
    if (text::lowercased(attachment.mimeType) != "message/rfc822") return attachment.filename;
    // The parser's name for a part that came without one; a name the sender gave is kept.
    if (!attachment.filename.empty() && attachment.filename != "attachment.bin") return attachment.filename;
    std::string subject;
    if (attachment.data) {
        MIMEParser::HeaderMap headers;
        const ParsedMIME parsed = MIMEParser::parse(headerSection(*attachment.data), "nested-message", &headers);
        // The header map shows whether a Subject was really there and not blank; only then is the
        // parsed subject used. Otherwise, as with a part that has no data, the fixed name below
        // applies.
        const auto found = headers.find("subject");
        if (found != headers.end() && !text::trimmed(found->second).empty()) subject = parsed.subject;
    }
    // The suffix is added before the name is reduced, so the length limit covers it as well. The
    // subject "Plan 3/4" gives "Plan 3_4.eml".
    return plainFileName(subject.empty() ? "Tessary-Attachment.eml" : subject + ".eml");
}

std::string plainFileName(std::string_view senderName) {
    // Separators are replaced first, so a path folds into one component instead of losing its
    // folders: "a/b\c.pdf" becomes "a_b_c.pdf".
    std::string name(senderName);
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    return files::plainFileName(name, "Tessary-Attachment");
}

bool runsCodeWhenOpened(const QString& fileName, const Bytes& data) {
    // The suffix is what follows the last dot, so "photo.jpg.sh" is judged as "sh", and
    // "Setup.EXE" matches "exe".
    const QString extension = QFileInfo(fileName).suffix();
    for (const char* executable : executableExtensions) {
        if (extension.compare(QLatin1String(executable), Qt::CaseInsensitive) == 0) return true;
    }
    const QMimeDatabase database;
    const QByteArray content(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    // MatchExtension judges the name alone and reads no file from disk; nothing has been written
    // at this point. The three lookups can disagree, and one hit is enough: a "notes.txt" that
    // starts with "#!/bin/sh" is caught by its content.
    const QMimeType byName = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const QMimeType byContent = database.mimeTypeForData(content);
    const QMimeType combined = database.mimeTypeForFileNameAndData(fileName, content);
    for (const QMimeType& type : {byName, byContent, combined}) {
        for (const char* executable : executableTypes) {
            // inherits() is also true for the type itself, so the list covers exact matches as
            // well as types derived from an entry.
            if (type.inherits(QString::fromLatin1(executable))) return true;
        }
    }
    return false;
}

std::string writeUnderFreeName(const std::filesystem::path& folder, const std::string& name, std::string_view data) {
    // Attempts count from 0 while the visible numbers start at 2: attempt 0 tries "report.pdf",
    // attempt 1 "report (2).pdf". The name must already be plain, as it is not reduced here.
    auto nameFor = [&](int attempt) {
        return attempt == 0 ? name : files::fittedFileName(name, " (" + std::to_string(attempt + 1) + ")");
    };
    return files::writeUnderFreeName(folder, nameFor, data, 0644);
}

QString browserPage(const std::string& subject, const std::string& htmlBody) {
    QString title = QString::fromStdString(subject);
    // The ampersand has to go first; later it would escape the entities just made, turning "&lt;"
    // into "&amp;lt;". Escaping keeps a subject that contains "</title>" from ending the element.
    title.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
    title.replace(u'"', u"&quot;"_s).replace(u'\'', u"&#39;"_s);
    const QString body = ReaderHTMLScrub::sanitizeHTMLForExternalOrPrint(
        QString::fromStdString(QuotedEmailHTMLBuilder::extractEmbeddableHTML(htmlBody)));
    // The policy stands ahead of the title and body, because a policy in a meta element governs
    // only what follows it. The pieces are joined with +, so a "%1" in the mail stays plain text.
    const QString head =
        u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"referrer\" content=\"no-referrer\">\n"
        u"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'none'; "
        u"img-src https: data:; style-src 'unsafe-inline'; form-action 'none'; base-uri 'none';\">\n<title>"_s;
    return head + title + u"</title>\n</head>\n<body>"_s + body + u"</body>\n</html>"_s;
}

AttachmentBanners readerAttachmentBanners() {
    return AttachmentBanners{
        .saved = [](const QString& filename) { return L10n::shared().t(u"已保存附件「%1」"_s, filename); },
        .saveFailed = [](const QString& failure) { return L10n::shared().t(u"保存附件失败：%1"_s, failure); },
        .openFailed = [](const QString& failure) { return L10n::shared().t(u"打开附件失败：%1"_s, failure); }};
}

QCoro::Task<> saveAllAttachments(PresentationArea& presentation, const DesktopServices& desktop,
                                 std::vector<MailAttachment> attachments) {
    // The presentation may be destroyed while the panel is open or the worker runs, so it is
    // reached through this guarded pointer and checked again after each.
    QPointer<PresentationArea> self(&presentation);
    const QString title = L10n::shared().t(u"选择保存全部 %1 个附件的目录"_s, attachments.size());
    const auto chosen = desktop.chooseFolder(title, L10n::shared().t(u"保存到此目录"_s));
    if (!self || !chosen || chosen->isEmpty()) co_return;
    const std::filesystem::path folder(chosen->toStdString());
    // The work holds its own copies of the folder and attachments and touches no widget, so it can
    // finish on the worker even if the presentation is gone.
    auto work = [folder, attachments] {
        int saved = 0;
        for (const MailAttachment& attachment : attachments) {
            // Attachments without data are passed over and not counted: of five, with one lacking
            // data and one failing to write, the banner reports 3.
            if (!attachment.data) continue;
            try {
                // Two attachments of the same name both survive, the second under a numbered name.
                writeUnderFreeName(folder, plainFileName(attachmentFileName(attachment)), stringViewFromBytes(*attachment.data));
                ++saved;
            } catch (const std::exception&) {
                // One failed file does not stop the others; only the saved ones are counted.
            }
        }
        return saved;
    };
    const int saved = co_await onWorker(work);
    // The files stay saved when the presentation has gone; only the banner is dropped.
    if (!self) co_return;
    self->showBanner(L10n::shared().t(u"已保存 %1 个附件至「%2」"_s, saved, QFileInfo(*chosen).fileName()));
}

QCoro::Task<> saveAttachment(PresentationArea& presentation, const DesktopServices& desktop, MailAttachment attachment,
                             AttachmentBanners banners) {
    QPointer<PresentationArea> self(&presentation);
    if (!attachment.data) co_return;
    const std::string shownName = attachmentFileName(attachment);
    const QString suggested = QString::fromStdString(plainFileName(shownName));
    // The panel gets the reduced name as its suggestion, while the banner later shows the
    // attachment's own name, whatever file name the user picked.
    const auto chosen = desktop.chooseSaveLocation(suggested);
    if (!self || !chosen || chosen->isEmpty()) co_return;
    const std::filesystem::path path(chosen->toStdString());
    // The user chose this exact path, so no free name is sought, unlike when saving all.
    auto work = [path, data = *attachment.data] { files::atomicWrite(path, data, 0644); };
    QString failure;
    try {
        co_await onWorker(work);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self) co_return;
    // The exception's text is carried out of the catch block, so the check that the presentation
    // still exists comes before either banner.
    if (!failure.isEmpty()) {
        self->showBanner(banners.saveFailed(failure), true);
        co_return;
    }
    self->showBanner(banners.saved(QString::fromStdString(shownName)));
}

QCoro::Task<> openAttachmentInDefaultApp(PresentationArea& presentation, Windows& windows, MailAttachment attachment,
                                         AttachmentBanners banners) {
    QPointer<PresentationArea> self(&presentation);
    QPointer<Windows> shownIn(&windows);
    if (!attachment.data) co_return;
    const QString shownName = QString::fromStdString(attachmentFileName(attachment));
    const std::string name = plainFileName(shownName.toStdString());
    const bool isMessage = isMessageAttachment(attachment);
    // Checked before anything is written, so a refused attachment leaves no temporary copy. The
    // reduced name is tested, the same one the file would get.
    if (!isMessage && runsCodeWhenOpened(QString::fromStdString(name), *attachment.data)) {
        presentation.showBanner(
            L10n::shared().t(u"「%1」打开时会运行程序，为安全起见不直接打开，请保存附件后再处理"_s, shownName), true);
        co_return;
    }
    const QMimeDatabase database;
    // Name and content together decide the type for the handler lookup, taken from the data in
    // memory.
    const QMimeType type = database.mimeTypeForFileNameAndData(
        QString::fromStdString(name),
        QByteArray(reinterpret_cast<const char*>(attachment.data->data()), qsizetype(attachment.data->size())));
    // The copy goes into a private folder with mode 0600, so only the user can read it, and nobody
    // can execute it directly.
    auto work = [name, data = *attachment.data] {
        const auto folder = files::privateTemporarySubdirectory("TessaryAttachments");
        files::atomicWrite(folder / name, data, 0600);
        return folder / name;
    };
    std::filesystem::path written;
    QString failure;
    try {
        written = co_await onWorker(work);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        self->showBanner(banners.openFailed(failure), true);
        co_return;
    }
    const QString path = QString::fromStdString(written.string());
    // A forwarded message is ours to show.
    if (isMessage) {
        // The windows object has its own guard, as it may go away separately from the presentation
        // during the write.
        if (shownIn) shownIn->openLocalEMLFile(path);
        co_return;
    }
    const QString noHandler = u"没有可打开「%1」的默认应用，请保存附件后再打开"_s;
    auto lookup = [type] { return handlerFor(type); };
    // Looked up before the opener starts, so a missing application is reported without running
    // xdg-open. It runs on a worker because each query may block for up to ten seconds.
    const QString handler = co_await onWorker(lookup);
    if (!self) co_return;
    if (handler.isEmpty()) {
        self->showBanner(L10n::shared().t(noHandler, shownName), true);
        co_return;
    }
    const OpenOutcome outcome = co_await desktopHandoff().openFile(path);
    // The wait may have lasted as long as the viewer was open, so the presentation is checked once
    // more; success shows no banner.
    if (!self || outcome.opened()) co_return;
    // This test must come first: it takes the case without an exit status, so the other branch can
    // read the status. Status 3 gives the no-application banner, while 4 or -1 is shown as a
    // number.
    if (outcome.noHandler())
        self->showBanner(L10n::shared().t(noHandler, shownName), true);
    else
        self->showBanner(
            L10n::shared().t(u"无法打开「%1」：默认应用未能打开它（退出状态 %2）"_s, shownName, *outcome.exitStatus),
            true);
}

QCoro::Task<> openHTMLInDefaultBrowser(PresentationArea& presentation, MailMessage message) {
    QPointer<PresentationArea> self(&presentation);
    if (!message.htmlBody) co_return;
    const std::string page = browserPage(message.subject, *message.htmlBody).toStdString();
    // Eight random hexadecimal digits keep pages opened one after another apart, as in
    // "Tessary-1a2b3c4d.html".
    const std::string name = "Tessary-" + Uuid::random().string().substr(0, 8) + ".html";
    auto work = [page, name] {
        const auto folder = files::privateTemporaryDirectory();
        // The page holds the mail's text, so its file is readable by the user alone.
        files::writeNewFile(folder, name, page, 0600);
        return folder / name;
    };
    std::filesystem::path written;
    QString failure;
    try {
        written = co_await onWorker(work);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        self->showBanner(L10n::shared().t(u"打开浏览器预览失败：%1"_s, failure), true);
        co_return;
    }
    // fromLocalFile escapes characters such as "#" in the path, which would otherwise be read as
    // the start of a fragment.
    desktopHandoff().open(QUrl::fromLocalFile(QString::fromStdString(written.string())));
}

} // namespace tessary::MessageFiles
