// Saving and opening attachments and opening a message in the browser, against the real desktop
// hand-over (xdg-open, xdg-mime) with a capturing default application.
#include "CapturingDesktop.h"
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "TestAreaContext.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/MessageFileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;
using testing::ActionAreas;
using testing::TestAreaContext;
using testing::waitUntil;

// Every call gives a fresh id, so two attachments with the same name are still distinct. A missing
// value leaves `data` unset with size 0, the state of an attachment whose bytes are not there. A
// plain literal passed as `data` ends at its first NUL: "OggS\0\x02" arrives as the 4 bytes OggS.
// Use a std::string with an explicit length when the bytes after a NUL matter.
MailAttachment attachment(std::string name, std::string mimeType, std::optional<std::string> data) {
    static int next = 0;
    MailAttachment result;
    result.id = "att-" + std::to_string(++next);
    result.filename = std::move(name);
    result.mimeType = std::move(mimeType);
    if (data) result.data = bytesFromString(*data);
    result.size = data ? std::int64_t(data->size()) : 0;
    return result;
}

// A file that can't be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists. A comparison with empty text would not.
QString contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// lstat looks at the path itself, so a symbolic link is not followed to its target. The mask keeps
// the permission bits with setuid, setgid and sticky, and drops the file type. Failure gives 0: an
// exact check such as 0600 then fails for a missing file, but a check that some bits are absent
// passes.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Member order matters here: `capture` is built first and destroyed last, `desktop` refers into
// `context`, and `areas`, built from `context`, is destroyed before it.
class ReaderFileOperations : public ::testing::Test {
protected:
    // The settings are cleared and the language fixed before the areas are built, because the
    // tests compare whole banner texts and most of them expect the Chinese ones.
    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        areas = std::make_unique<ActionAreas>(context);
    }
    // Runs one asynchronous operation to its end. `start` returns the task, the inner coroutine
    // awaits it and sets `done`, and the wait holds this frame, with the closure and the flag the
    // coroutine refers to, until then. On a timeout the assertion leaves only this helper: the
    // failure is recorded, but the calling test goes on to its next line.
    template <typename Start> void finish(Start start) {
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await start();
            done = true;
        };
        // The returned task can be dropped because a QCoro task starts at once and keeps running
        // without its handle. `done` is the only sign that it ended.
        run();
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // No banner and a banner with an empty message both read as an empty string, so tests that
    // expect silence ask for the notice itself.
    QString banner() const {
        return areas->presentation.bannerNotice() ? areas->presentation.bannerNotice()->message
                                                    : QString();
    }
    // False also when there is no banner, so expecting true demands both a notice and its error
    // flag.
    bool bannerIsError() const {
        return areas->presentation.bannerNotice() && areas->presentation.bannerNotice()->isError;
    }

    testing::CapturingDesktop capture;
    TestAreaContext context;
    testing::RecordingDesktop& desktop = context.recording();
    std::unique_ptr<ActionAreas> areas; // the banner and the windows the file operations report through
    QTemporaryDir folder;
};

TEST(ReaderAttachmentNames, SenderNamesBecomeOnePlainName) {
    // Separators of both kinds become underscores, leading dots go, control characters and outer
    // spaces are dropped, and a name with nothing left gets the fallback. So `..\..\evil.txt`
    // loses its two leading dots and ends as `_.._evil.txt`, while the inner dots stay because
    // they no longer lead. The name with control characters is given its length, 13, since its NUL
    // would otherwise end it after "re".
    const struct {
        std::string given;
        std::string expected;
    } cases[] = {
        {"a/b.pdf", "a_b.pdf"},
        {"..\\..\\evil.txt", "_.._evil.txt"},
        {".bashrc", "bashrc"},
        {"...", "Tessary-Attachment"},
        {".", "Tessary-Attachment"},
        {"", "Tessary-Attachment"},
        {"../", "_"},
        {std::string("re\0port\x01\x1f.pdf", 13), "report.pdf"},
        {"  报告.pdf ", "报告.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageFiles::plainFileName(c.given), c.expected) << c.given;

    // The limit counts bytes, not characters: 100 + 60 + 3 for the Chinese character + 200 + 4 for
    // the extension make 367, well over 255.
    const std::string longName = std::string(100, 'x') + std::string(60, 'y') + "名" + std::string(200, 'z') + ".pdf";
    const std::string cut = MessageFiles::plainFileName(longName);
    EXPECT_LE(cut.size(), 255u);
    // The extension has to survive the cut, so the bytes are taken from the part before it.
    EXPECT_TRUE(cut.ends_with(".pdf"));
    EXPECT_TRUE(QString::fromUtf8(cut.data(), qsizetype(cut.size())).isValidUtf16());
}

TEST_F(ReaderFileOperations, SaveAllKeepsEverySameNamedFileAndNeverOverwrites) {
    // The user's own file already holds the name that two of the attachments want.
    QFile existing(folder.filePath(u"report.pdf"_s));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    // Stands for the person's answer to the folder question; left unset, as in the next test,
    // nothing is saved.
    desktop.folderChoice = folder.path();

    finish([&] {
        return MessageFiles::saveAllAttachments(areas->presentation, context.desktop(),
                                                {attachment("report.pdf", "application/pdf", "first"),
                                                 attachment("report.pdf", "application/pdf", "second"),
                                                 attachment(".bashrc", "text/plain", "alias"),
                                                 attachment("a/b.txt", "text/plain", "slash"),
                                                 attachment("missing.png", "image/png", std::nullopt)});
    });

    // The existing file counts as the first holder of the name, so the numbering starts at 2 and
    // follows the order of the list: "first" goes to (2) and "second" to (3).
    EXPECT_EQ(contentsOf(folder.filePath(u"report.pdf"_s)), u"mine"_s);
    EXPECT_EQ(contentsOf(folder.filePath(u"report (2).pdf"_s)), u"first"_s);
    EXPECT_EQ(contentsOf(folder.filePath(u"report (3).pdf"_s)), u"second"_s);
    EXPECT_EQ(contentsOf(folder.filePath(u"bashrc"_s)), u"alias"_s);
    EXPECT_EQ(contentsOf(folder.filePath(u"a_b.txt"_s)), u"slash"_s);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(u".bashrc"_s)));
    // No execute bit for anyone. This alone would also hold for a missing file; the contents check
    // on the same name above rules that out.
    EXPECT_EQ(modeOf(folder.filePath(u"report (2).pdf"_s)) & 0111, 0u);
    const QString folderName = QFileInfo(folder.path()).fileName();
    // Five attachments went in and four are counted, because the one without data is skipped. The
    // folder appears by its last path component only.
    EXPECT_EQ(banner(), u"已保存 4 个附件至「"_s + folderName + u"」"_s);
}

TEST_F(ReaderFileOperations, SaveAllWithoutFolderOrDataSaysNothingOrZero) {
    finish([&] {
        return MessageFiles::saveAllAttachments(areas->presentation, context.desktop(),
                                                {attachment("a.txt", "text/plain", "x")});
    });
    // No folder was chosen, which counts as a cancelled save: no banner at all, not even one about
    // zero files.
    EXPECT_FALSE(areas->presentation.bannerNotice().has_value());

    desktop.folderChoice = folder.path();
    finish([&] {
        return MessageFiles::saveAllAttachments(areas->presentation, context.desktop(),
                                                {attachment("a.png", "image/png", std::nullopt)});
    });
    // Once a folder is chosen there is a report, even if no attachment had data to write.
    EXPECT_EQ(banner(), u"已保存 0 个附件至「"_s + QFileInfo(folder.path()).fileName() + u"」"_s);

    // The banner in the language in effect.
    L10n::shared().setPreference(AppLanguage::en);
    finish([&] {
        return MessageFiles::saveAllAttachments(areas->presentation, context.desktop(),
                                                {attachment("b.txt", "text/plain", "y")});
    });
    EXPECT_EQ(banner(), u"Saved 1 attachments to “"_s + QFileInfo(folder.path()).fileName() + u"”"_s);
    // The localization object is shared by the whole process, so a language left behind would
    // reach tests that don't use this fixture.
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST_F(ReaderFileOperations, SingleSaveReplacesTheChosenFileAtomically) {
    const QString target = folder.filePath(u"chosen.pdf"_s);
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // 28 bytes, longer than the 3 that replace them, so a write over the old file without
    // truncation would leave a visible tail.
    existing.write("old contents that are longer");
    existing.close();
    desktop.saveLocation = target;

    finish([&] {
        return MessageFiles::saveAttachment(areas->presentation, context.desktop(),
                                            attachment("../quarterly.pdf", "application/pdf", "new"));
    });

    // The dialog is offered the plain name: the slash becomes an underscore and the leading dots
    // go, so `../quarterly.pdf` turns into `_quarterly.pdf`.
    EXPECT_EQ(desktop.suggestedSaveNames, std::vector<QString>{u"_quarterly.pdf"_s});
    EXPECT_EQ(contentsOf(target), u"new"_s);
    // Hidden files are listed too, so a temporary file left beside the target would show up here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"chosen.pdf"_s});
    // The banner names the attachment as the sender did, not by the cleaned name offered for
    // saving.
    EXPECT_EQ(banner(), u"已保存附件「../quarterly.pdf」"_s);
}

TEST_F(ReaderFileOperations, SingleSaveFailureIsAnErrorBanner) {
    // The parent folder does not exist, so the write fails after a location has been chosen.
    desktop.saveLocation = folder.filePath(u"no-such-folder/x.pdf"_s);
    finish([&] {
        return MessageFiles::saveAttachment(areas->presentation, context.desktop(),
                                            attachment("x.pdf", "application/pdf", "data"));
    });
    // Only the fixed beginning is compared, since the reason that follows the colon depends on the
    // failure.
    EXPECT_TRUE(banner().startsWith(u"保存附件失败："_s)) << banner().toStdString();
    EXPECT_TRUE(bannerIsError());

    L10n::shared().setPreference(AppLanguage::ja);
    finish([&] {
        return MessageFiles::saveAttachment(areas->presentation, context.desktop(),
                                            attachment("x.pdf", "application/pdf", "data"));
    });
    EXPECT_TRUE(banner().startsWith(u"添付ファイルを保存できませんでした："_s)) << banner().toStdString();
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST_F(ReaderFileOperations, AttachmentWithoutDataDoesNothing) {
    // A location is ready, so the silence below can't be explained by a cancelled dialog.
    desktop.saveLocation = folder.filePath(u"x.pdf"_s);
    finish([&] {
        return MessageFiles::saveAttachment(areas->presentation, context.desktop(),
                                            attachment("x.pdf", "application/pdf", std::nullopt));
    });
    finish([&] {
        return MessageFiles::openAttachmentInDefaultApp(areas->presentation, areas->windows,
                                                        attachment("x.pdf", "application/pdf", std::nullopt));
    });
    // The missing data is noticed before the person is asked for a location.
    EXPECT_TRUE(desktop.suggestedSaveNames.empty());
    EXPECT_FALSE(areas->presentation.bannerNotice().has_value());
}

TEST_F(ReaderFileOperations, OpenedAttachmentGoesThroughAPrivateCopy) {
    finish([&] {
        return MessageFiles::openAttachmentInDefaultApp(areas->presentation, areas->windows,
                                                        attachment("notes/today.txt", "text/plain", "first"));
    });
    finish([&] {
        return MessageFiles::openAttachmentInDefaultApp(areas->presentation, areas->windows,
                                                        attachment("notes/today.txt", "text/plain", "again"));
    });
    // The receiving application gets the file outside this call, so its record has to be awaited.
    // The assertion also guards the two index accesses below.
    ASSERT_TRUE(capture.waitForHandOvers(2));

    const QStringList handed = capture.handedOver();
    // Opening the same name twice uses the same path, so the checks below on one file cover both
    // openings.
    ASSERT_EQ(handed[0], handed[1]);
    const QFileInfo file(handed[0]);
    EXPECT_EQ(file.fileName(), u"notes_today.txt"_s);
    EXPECT_EQ(file.dir().dirName(), u"TessaryAttachments"_s);
    // The folder is for its owner alone, and the copy inside is readable and writable by the owner
    // but not executable.
    EXPECT_EQ(modeOf(file.absolutePath()), 0700u);
    EXPECT_EQ(modeOf(file.absoluteFilePath()), 0600u);
    // The second opening replaced the contents of the first copy.
    EXPECT_EQ(contentsOf(file.absoluteFilePath()), u"again"_s);
    EXPECT_FALSE(areas->presentation.bannerNotice().has_value());
}

TEST_F(ReaderFileOperations, ProgramsAreNeverOpened) {
    // The declared type does not help a program through: the script claims to be plain text and
    // the ELF file a PDF. The literal is split after `\x7f` because the E that follows is a
    // hexadecimal digit and would be read as part of the escape.
    const struct {
        const char* name;
        const char* mimeType;
        std::string data;
    } cases[] = {
        {"install.sh", "text/plain", "#!/bin/sh\nrm -rf ~\n"},
        {"invoice.pdf", "application/pdf", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0", 18)},
        {"launcher.desktop", "text/plain", "[Desktop Entry]\nType=Application\nExec=sh -c x\n"},
        {"setup.exe", "application/octet-stream", "MZ\x90\0"},
        {"tool.jar", "application/zip", "PK\x03\x04"},
    };
    for (const auto& c : cases) {
        // Otherwise the error banner of the previous case could still be showing and pass for this
        // one.
        areas->presentation.dismissBanner();
        finish([&] {
            return MessageFiles::openAttachmentInDefaultApp(areas->presentation, areas->windows,
                                                            attachment(c.name, c.mimeType, c.data));
        });
        EXPECT_TRUE(bannerIsError()) << c.name;
        EXPECT_TRUE(banner().contains(QString::fromUtf8(c.name))) << c.name;
    }
    // That nothing happens can only be seen by waiting: a hand-over started by mistake gets half a
    // second to show up before the record is read.
    testing::spinFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(capture.handedOver().isEmpty());
}

// By the name in any letter case, with content that says nothing, and by the sniffed content
// under a harmless name.
TEST(ReaderAttachmentTypes, WhatRunsCodeWhenOpenedIsKnownByNameAndByContent) {
    // Rows with "hello" can be recognised by their name alone, the others by their content under a
    // harmless name. Binary samples carry an explicit length to keep the bytes after a NUL. The
    // ELF ones need all 18, since the two-byte file type starts at offset 16: 2 for an executable,
    // 3 for a shared object.
    const struct {
        const char* name;
        std::string data;
        bool runsCode;
    } cases[] = {
        {"start.desktop", "hello", true},   {"install.SH", "hello", true},      {"setup.run", "hello", true},
        {"firmware.bin", "hello", true},    {"Tool.AppImage", "hello", true},   {"tool.JAR", "hello", true},
        {"update.deb", "hello", true},      {"update.rpm", "hello", true},      {"app.flatpakref", "hello", true},
        {"repo.flatpakrepo", "hello", true}, {"app.snap", "hello", true},       {"run.bat", "hello", true},
        {"run.Cmd", "hello", true},         {"macro.vbs", "hello", true},       {"script.ps1", "hello", true},
        {"invoice.lnk", "hello", true},     {"setup.EXE", "hello", true},       {"setup.msi", "hello", true},
        {"invoice.pdf", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0", 18), true}, // executable
        {"invoice.pdf", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0", 18), true}, // shared object
        {"invoice.pdf", std::string("\x7f" "ELF\x02\x01\x01\0AI\x02\0\0\0\0\0\x02\0", 18), true},   // AppImage
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n", true},
        {"notes.txt", "#!/usr/bin/env python3\nimport os\n", true},
        {"notes.txt", "[Desktop Entry]\nType=Application\nExec=sh -c x\n", true},
        {"notes.txt", "[Flatpak Ref]\nName=org.example.App\nUrl=https://example.com/repo\n", true},
        {"notes.txt", "[Flatpak Repo]\nUrl=https://example.com/repo\n", true},
        {"photo.jpg", "!<arch>\ndebian-binary   1342943816  0     0     100644  4         `\n2.0\n", true},
        {"photo.jpg", std::string("\xed\xab\xee\xdb\x03\0\0\0\0\x01", 10), true}, // RPM
        {"photo.jpg", std::string("MZ\x90\0\x03\0\0\0", 8), true},
        {"report.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", false},
        {"notes.txt", "plain words", false},
        {"song.ogg", std::string("OggS\0\x02", 6), false},
        {"archive.zip", std::string("PK\x03\x04\x14\0\0\0", 8), false},
        {"binder.binx", "hello", false},
        {"bin", "hello", false},
    };
    // The rows expecting false mark the limits of the rule: `binder.binx` only begins like a
    // listed extension, `bin` is a whole name without one, and a zip signature alone does not make
    // a program, though the name `tool.jar` does.
    for (const auto& c : cases) {
        // Several rows share a name, so the first 16 bytes of the data are added to tell them
        // apart in a failure.
        SCOPED_TRACE(std::string(c.name) + " / " + c.data.substr(0, 16));
        EXPECT_EQ(MessageFiles::runsCodeWhenOpened(QString::fromUtf8(c.name), bytesFromString(c.data)), c.runsCode);
    }
}

TEST_F(ReaderFileOperations, TypeWithoutDefaultApplicationIsNotHandedOver) {
    finish([&] {
        return MessageFiles::openAttachmentInDefaultApp(areas->presentation, areas->windows,
                                                        attachment("song.ogg", "audio/ogg", "OggS\0\x02"));
    });
    EXPECT_TRUE(bannerIsError());
    // The message advises saving, since the file itself is not refused: it only lacks an
    // application.
    EXPECT_EQ(banner(), u"没有可打开「song.ogg」的默认应用，请保存附件后再打开"_s);
    // In the person's language, naming the file.
    L10n::shared().setPreference(AppLanguage::en);
    finish([&] {
        return MessageFiles::openAttachmentInDefaultApp(areas->presentation, areas->windows,
                                                        attachment("song.ogg", "audio/ogg", "OggS\0\x02"));
    });
    EXPECT_EQ(banner(), u"No default app can open “song.ogg”; save the attachment and open it from there"_s);
    finish([&] {
        return MessageFiles::openAttachmentInDefaultApp(
            areas->presentation, areas->windows,
            attachment("setup.exe", "application/octet-stream", "MZ"));
    });
    // A program gets a message of its own, which gives the refusal as the reason and not a missing
    // application.
    EXPECT_EQ(banner(), u"Opening “setup.exe” would run a program, so it was not opened; save the attachment to handle it"_s);
    testing::spinFor(std::chrono::milliseconds(500));
    // One look after the wait covers all three attempts above.
    EXPECT_TRUE(capture.handedOver().isEmpty());
}

// The default application of the file's type is there and fails: the opener's status says so,
// where QDesktopServices would only have said that the opener started.
TEST_F(ReaderFileOperations, AnApplicationThatFailsToOpenTheFileIsAnErrorBannerNamingIt) {
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    const QString script = data + u"/fail-open.sh"_s;
    {
        // The block closes the file, and so writes out its buffer, before the script is made
        // executable and run.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Appends each argument on its own line and then fails, so the log shows that the
        // application was reached even though the opening counts as failed.
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (data + u"/failed-opens.log"_s).toLocal8Bit() + "'\nexit 4\n");
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        QFile entry(data + u"/applications/tessary-failing.desktop"_s);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // `%f` is replaced by the path of the file to open, which is how the attachment's name
        // gets into the log.
        entry.write("[Desktop Entry]\nType=Application\nName=Failing\nExec=" + script.toLocal8Bit() +
                    " %f\nMimeType=application/pdf;\nNoDisplay=true\n");
        QFile defaults(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + u"/mimeapps.list"_s);
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncating replaces the whole list, so it now names just the failing application, for
        // PDF files.
        defaults.write("[Default Applications]\napplication/pdf=tessary-failing.desktop\n");
    }
    L10n::shared().setPreference(AppLanguage::en);
    finish([&] {
        return MessageFiles::openAttachmentInDefaultApp(
            areas->presentation, areas->windows,
            attachment("report.pdf", "application/pdf", "%PDF-1.4\n"));
    });
    // Tells this case from a missing application: the handler was found and started, and the error
    // comes from its exit.
    EXPECT_TRUE(contentsOf(data + u"/failed-opens.log"_s).contains(u"report.pdf"_s)) << "the application was started";
    EXPECT_TRUE(bannerIsError());
    EXPECT_EQ(banner(), u"Could not open “report.pdf”: its default app failed to open it (exit status 4)"_s);
    L10n::shared().setPreference(AppLanguage::ja);
    finish([&] {
        return MessageFiles::openAttachmentInDefaultApp(
            areas->presentation, areas->windows,
            attachment("report.pdf", "application/pdf", "%PDF-1.4\n"));
    });
    EXPECT_EQ(banner(), u"「report.pdf」を開けませんでした：既定のアプリが開けませんでした（終了ステータス 4）"_s);
    L10n::shared().setPreference(AppLanguage::zhHans);
}

// Without an opener on the desktop at all, the hand-off says so instead of reporting success.
TEST_F(ReaderFileOperations, WithoutAnOpenerTheHandOffSaysNothingOpenedIt) {
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    // A search path with only an empty folder makes every opener impossible to find. The old value
    // is kept to be put back for the second half.
    qputenv("PATH", empty.path().toLocal8Bit());
    std::optional<MessageFiles::OpenOutcome> outcome;
    // The closure is called twice and the coroutine refers to it, so it has to stay alive until
    // each answer has arrived.
    auto run = [&]() -> QCoro::Task<> { outcome = co_await MessageFiles::desktopHandoff().openFile(folder.filePath(u"x.txt"_s)); };
    run();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    // Restored before the second half, which needs the opener again.
    qputenv("PATH", path);
    EXPECT_FALSE(outcome->opened());
    EXPECT_TRUE(outcome->noHandler());

    // With the opener and the capturing application, the same hand-off opens the file.
    QFile file(folder.filePath(u"x.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("words");
    file.close();
    // Without the reset the wait below would end at once on the first answer.
    outcome.reset();
    run();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->opened());
    // This lower-level call hands over the very path it was given; the private copy is made by the
    // attachment code above it.
    EXPECT_EQ(capture.handedOver(), QStringList{folder.filePath(u"x.txt"_s)});
}

TEST_F(ReaderFileOperations, BrowserPageIsANewPrivateFileEachTime) {
    MailMessage message = testing::makeMessage(testing::makeFolder(testing::makeAccount(1), "INBOX", FolderRole::inbox), 1, "Hi");
    // An event handler and a form: the first has to be gone from the page, and the second is held
    // back by the page's policy.
    message.htmlBody = "<p onmouseover=\"x()\">Hello</p><form action=\"https://evil\"></form>";
    finish([&] { return MessageFiles::openHTMLInDefaultBrowser(areas->presentation, message); });
    finish([&] { return MessageFiles::openHTMLInDefaultBrowser(areas->presentation, message); });
    ASSERT_TRUE(capture.waitForHandOvers(2));

    const QStringList handed = capture.handedOver();
    // Unlike attachments, which reuse their path, each page gets a new name, so a later page does
    // not overwrite an earlier one.
    EXPECT_NE(handed[0], handed[1]);
    for (const QString& path : handed) {
        const QFileInfo file(path);
        // The name is random-looking, eight uppercase hexadecimal digits, and takes nothing from
        // the message.
        EXPECT_TRUE(QRegularExpression(u"^Tessary-[0-9A-F]{8}\\.html$"_s).match(file.fileName()).hasMatch()) << path.toStdString();
        EXPECT_EQ(modeOf(file.absolutePath()), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
        const QString page = contentsOf(path);
        EXPECT_TRUE(page.contains(u"form-action 'none'; base-uri 'none'"_s));
        EXPECT_TRUE(page.contains(u"<p>Hello</p>"_s));
    }
}

TEST_F(ReaderFileOperations, PlainMessageOpensNoBrowser) {
    MailMessage message = testing::makeMessage(testing::makeFolder(testing::makeAccount(1), "INBOX", FolderRole::inbox), 1, "Hi");
    // Only a text body is set, so there is no HTML to make a page from and the call ends without a
    // hand-over.
    message.textBody = "plain";
    finish([&] { return MessageFiles::openHTMLInDefaultBrowser(areas->presentation, message); });
    testing::spinFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(capture.handedOver().isEmpty());
}

} // namespace
} // namespace tessary
