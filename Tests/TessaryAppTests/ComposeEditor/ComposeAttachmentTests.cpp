// Attachments as they come into a compose window: chosen, dropped or pasted from the clipboard;
// only regular files are read; their chips; the inline-image chooser of the rich body.
#include "ComposeEditorTestSupport.h"

#include "Views/Compose/ComposeAttachments.h"
#include "Views/Compose/ComposeFiles.h"

#include "Platform/Format.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <sys/resource.h>
#include <sys/stat.h>

namespace tessary::testing {
namespace {

// Follows files, drops and clipboard pictures into the compose state's attachment list, with files
// written to a temporary folder. Chooser tests put paths into the recording desktop, run the
// action's task through finish() and then look at the state; the drop test waits for the filesRead
// signal, and the clipboard test first puts a ClipboardOwner in place. Refusals are read from the
// state's error message. The chip tests start from the other end: they fill the list and watch the
// strip, whose remove buttons change that same state. The last two tests need no window and check
// the decoding limit and the counting of characters.
class ComposeAttachmentTest : public ComposeEditorTest {
protected:
    // The file is closed when the local QFile goes out of scope, so the contents are flushed
    // before the caller hands the path on. Writing a name twice truncates the earlier file.
    QString write(const QString& name, const QByteArray& contents) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }
    // Nobody ever opens the writing end, so a plain blocking open for reading would hang the test
    // instead of failing it. mkfifo() fails on an existing path, so a name can be used once per
    // test.
    QString fifo(const QString& name) {
        const QString path = folder.filePath(name);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }
    // Keeps the order of the list, so comparing the result checks the sequence as well as which
    // files came in.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const OutgoingAttachment& attachment : state.attachments()) found.push_back(attachment.filename);
        return found;
    }

    // Each test gets a new fixture and with it an empty folder; the folder and its files go when
    // the fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(ComposeAttachmentTest, TheTypeComesFromTheExtensionAlone) {
    struct Case {
        const char* name;
        QString expected;
    };
    // The last two cases cover both ways to the fallback type: a name without an extension, and an
    // extension that no type is known for.
    for (const Case& c : {Case{"report.pdf", QStringLiteral("application/pdf")},
                          Case{"photo.jpg", QStringLiteral("image/jpeg")},
                          Case{"notes.txt", QStringLiteral("text/plain")},
                          Case{"README", QStringLiteral("application/octet-stream")},
                          Case{"archive.unknownext", QStringLiteral("application/octet-stream")}}) {
        SCOPED_TRACE(c.name);
        // PDF bytes under every name: the content is never looked at.
        const QString path = write(QString::fromLatin1(c.name), QByteArrayLiteral("%PDF-1.4\n"));
        // The name is asked about on its own first, then the file is read, so the reader is held
        // to the same answer as the lookup by name.
        EXPECT_EQ(mimeTypeForFileName(QString::fromLatin1(c.name)), c.expected);
        // A refused file leaves this optional empty, which is why the next check must stop the
        // test before the fields are read.
        const std::optional<OutgoingAttachment> read = readAttachmentFile(path).attachment;
        ASSERT_TRUE(read);
        EXPECT_EQ(QString::fromStdString(read->mimeType), c.expected);
        EXPECT_EQ(read->filename, c.name);
        // A file that was read is an ordinary attachment: it is not inline and has no content id
        // that a body could refer to.
        EXPECT_FALSE(read->isInline);
        EXPECT_FALSE(read->contentId);
    }
}

// Only regular files are read; the others are named on the error line instead of vanishing.
TEST_F(ComposeAttachmentTest, OnlyRegularFilesAreReadFromTheChooser) {
    const QString one = write(QStringLiteral("one.txt"), QByteArrayLiteral("first"));
    const QString two = write(QStringLiteral("two.bin"), QByteArray(70000, 'x'));
    QDir(folder.path()).mkdir(QStringLiteral("folder"));
    // The two regular files stand second and last among the refused ones. A refusal that ended the
    // batch would lose one or both of them, and the error lines further down are expected in this
    // same order.
    desktop.filesToOpen = {fifo(QStringLiteral("pipe")), one, QStringLiteral("/dev/null"),
                           folder.filePath(QStringLiteral("folder")), folder.filePath(QStringLiteral("gone.txt")), two};
    ComposeAttachmentActions actions(state, model->desktop());
    // Reading runs as a task, so the state is looked at only once finish() has seen the task end.
    ASSERT_TRUE(finish(actions.pickAttachments()));
    EXPECT_EQ(desktop.filesPanelRuns, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"one.txt", "two.bin"}));
    // Stops here on a wrong count, because the lines below index both elements.
    ASSERT_EQ(state.attachments().size(), 2u);
    EXPECT_EQ(state.attachments()[0].data, Bytes({'f', 'i', 'r', 's', 't'}));
    EXPECT_EQ(state.attachments()[1].data.size(), 70000u);
    // The 5 bytes of "first" and the 70000 of two.bin; the refused files add nothing to the total.
    EXPECT_EQ(state.totalAttachmentBytes(), 70005);
    // What was left out is said, file by file, in the window's one error line.
    EXPECT_EQ(state.errorMessage(), QStringLiteral("无法添加附件「pipe」：不是普通文件\n"
                                                   "无法添加附件「null」：不是普通文件\n"
                                                   "无法添加附件「folder」：不是普通文件\n"
                                                   "无法添加附件「gone.txt」：文件已不存在"));

    desktop.filesToOpen = {};
    ASSERT_TRUE(finish(actions.pickAttachments()));
    EXPECT_EQ(state.attachments().size(), 2u); // a cancelled chooser adds nothing
}

TEST_F(ComposeAttachmentTest, ADropTakesItsLocalRegularFilesAndNothingElse) {
    const QString one = write(QStringLiteral("a.png"), QByteArrayLiteral("png?"));
    const QString two = write(QStringLiteral("b"), QByteArrayLiteral("bee"));
    ComposeAttachmentActions actions(state, model->desktop());
    // Counts signals, not files: one drop of several files is expected to raise this to 1.
    int batches = 0;
    QObject::connect(&actions, &ComposeAttachmentActions::filesRead, [&] { ++batches; });

    QMimeData web;
    // A picture dragged out of a web page carries a remote address and often image data too.
    // Neither makes it a drop the window takes, since only local file addresses count.
    web.setUrls({QUrl(QStringLiteral("https://example.org/picture.png"))});
    web.setImageData(pictureOf(4, 4));
    EXPECT_FALSE(ComposeAttachmentActions::acceptsDrag(web));
    EXPECT_FALSE(actions.handleDrop(web));

    QMimeData files;
    // Three kinds of entry are mixed here: regular files are attached, the folder and the FIFO are
    // refused with a line each, and the remote address is passed over without a line in the error
    // message.
    files.setUrls({QUrl::fromLocalFile(folder.path()), QUrl::fromLocalFile(one),
                   QUrl::fromLocalFile(fifo(QStringLiteral("dropped-pipe"))),
                   QUrl(QStringLiteral("https://example.org/x.txt")), QUrl::fromLocalFile(two)});
    EXPECT_TRUE(ComposeAttachmentActions::acceptsDrag(files));
    EXPECT_TRUE(actions.handleDrop(files));
    // The true from handleDrop() only says that the drop was taken. The list and the error message
    // are complete once the signal has come.
    ASSERT_TRUE(waitUntil([&] { return batches == 1; }));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.png", "b"}));
    // The temporary folder has a random name, so the expected text takes it from the path.
    EXPECT_EQ(state.errorMessage(), QStringLiteral("无法添加附件「%1」：不是普通文件\n无法添加附件「dropped-pipe」：不是普通文件")
                                        .arg(QFileInfo(folder.path()).fileName()));
    EXPECT_EQ(state.attachments()[0].mimeType, "image/png");
    EXPECT_EQ(state.attachments()[1].mimeType, "application/octet-stream");
}

// A file larger than the window takes is refused from its size before a byte of it is read: a
// 4 GiB file (sparse, so the disk holds none of it) neither fills the memory nor takes the rest of
// its batch with it.
TEST_F(ComposeAttachmentTest, AFileAboveTheLimitIsRefusedBeforeItIsRead) {
    const QString before = write(QStringLiteral("before.txt"), QByteArrayLiteral("one"));
    const QString huge = folder.filePath(QStringLiteral("huge.iso"));
    {
        // The inner scope closes the file before the chooser is given its path.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The cast comes before the shift because 4 << 30 is 4,294,967,296, which does not fit a
        // 32-bit int.
        ASSERT_TRUE(file.resize(qint64(4) << 30));
    }
    const QString after = write(QStringLiteral("after.txt"), QByteArrayLiteral("two"));
    // The huge file stands between two small ones, so the test shows that reading goes on after a
    // refusal.
    desktop.filesToOpen = {before, huge, after};
    ComposeAttachmentActions actions(state, model->desktop());
    ASSERT_TRUE(finish(actions.pickAttachments()));
    EXPECT_EQ(names(), (std::vector<std::string>{"before.txt", "after.txt"}));
    EXPECT_EQ(state.errorMessage(), QStringLiteral("无法添加附件「huge.iso」：文件超过 250 MB 的上限"));
    // The count of files being read must come back to zero for a refused file as well as for those
    // that were read.
    EXPECT_EQ(state.filesBeingRead(), 0);
    struct rusage usage {};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
    // Linux gives ru_maxrss in kilobytes, so the bound is 1024 × 1024 KB, or 1 GiB, well under the
    // 4 GiB file. The figure is the peak over the whole life of the process, so tests run earlier
    // in the same process count towards it too.
    EXPECT_LT(usage.ru_maxrss, 1024L * 1024) << "peak resident kilobytes";

    // The limit is the file's size as it stands: one byte more is refused, the limit itself read.
    const QString edge = write(QStringLiteral("edge.bin"), QByteArray(11, 'e'));
    // The second argument replaces the usual limit, so the boundary can be tried with 11 bytes: a
    // limit of 11 reads them, a limit of 10 refuses them.
    EXPECT_EQ(readAttachmentFile(edge, 11).attachment->data.size(), 11u);
    EXPECT_EQ(readAttachmentFile(edge, 10).refusal, AttachmentRefusal::tooLarge);
    // Keeps the constant between 20 MiB and 4 GiB. If it rose to 4 GiB or more, the file above
    // would no longer be over the limit and the test would lose its point.
    EXPECT_LT(attachmentFileLimit, qint64(4) << 30);
    EXPECT_GT(attachmentFileLimit, 20LL * 1024 * 1024) << "the 20 MiB warning stays a warning";
}

TEST_F(ComposeAttachmentTest, TheRefusalsReadInTheLanguageInEffect) {
    // The text is built from names and reasons alone, so none of these files has to exist.
    const std::vector<RefusedFile> refused = {{QStringLiteral("a.txt"), AttachmentRefusal::missing},
                                              {QStringLiteral("b"), AttachmentRefusal::notRegularFile},
                                              {QStringLiteral("c.pdf"), AttachmentRefusal::unreadable},
                                              {QStringLiteral("d.iso"), AttachmentRefusal::tooLarge}};
    struct Case {
        AppLanguage language;
        QString text;
    };
    // Each expected text has one line per refused file, in the order given, with line feeds
    // between the lines and none after the last.
    for (const Case& c : {
             Case{AppLanguage::zhHans, QStringLiteral("无法添加附件「a.txt」：文件已不存在\n无法添加附件「b」：不是普通文件\n"
                                                      "无法添加附件「c.pdf」：无法读取该文件\n无法添加附件「d.iso」：文件超过 250 MB 的上限")},
             Case{AppLanguage::en, QStringLiteral("Could not attach “a.txt”: the file no longer exists\n"
                                                  "Could not attach “b”: not a regular file\n"
                                                  "Could not attach “c.pdf”: the file cannot be read\n"
                                                  "Could not attach “d.iso”: larger than the 250 MB limit")},
             Case{AppLanguage::ja, QStringLiteral("「a.txt」を添付できませんでした：ファイルが見つかりません\n"
                                                  "「b」を添付できませんでした：通常のファイルではありません\n"
                                                  "「c.pdf」を添付できませんでした：ファイルを読み込めません\n"
                                                  "「d.iso」を添付できませんでした：上限の 250 MB を超えています")},
         }) {
        // The preference is shared by the whole process; the fixture's TearDown() sets it back to
        // Chinese for the next test.
        L10n::shared().setPreference(c.language);
        EXPECT_EQ(refusedFilesText(refused), c.text);
    }
}

TEST_F(ComposeAttachmentTest, TheClipboardsScreenshotIsAttachedAsItsOwnPNGOrTheHintShows) {
    // Both the hint and the file name prefix checked below depend on the language, so it is set
    // before the first paste.
    L10n::shared().setPreference(AppLanguage::en);
    ComposeAttachmentActions actions(state, model->desktop());
    {
        // Lives in its own scope, so this owner is gone before the next one offers its picture.
        ClipboardOwner text(QStringLiteral("text/plain"), QByteArrayLiteral("just words"));
        ASSERT_TRUE(text.started && text.offered);
        actions.pasteScreenshotFromClipboard();
        EXPECT_EQ(state.errorMessage(),
                  QStringLiteral("No image in clipboard (copy a screenshot to the clipboard with your desktop's "
                                 "screenshot tool first)"));
        EXPECT_TRUE(state.attachments().empty());
    }
    const QByteArray png = encoded(pictureOf(30, 20), "png");
    {
        ClipboardOwner picture(QStringLiteral("image/png"), png);
        ASSERT_TRUE(picture.started && picture.offered);
        // The same picture is pasted twice on purpose: equal content is not merged, and the two
        // attachments must have different ids.
        actions.pasteScreenshotFromClipboard();
        actions.pasteScreenshotFromClipboard();
    }
    // The hint left by the first paste is gone again after a successful one.
    EXPECT_EQ(state.errorMessage(), std::nullopt);
    ASSERT_EQ(state.attachments().size(), 2u);
    // Used only up to the id comparison below; the later paste makes the list grow, which may move
    // its elements.
    const OutgoingAttachment& shot = state.attachments()[0];
    // The test does not fix the clock, so only the form of the name is checked: six digits between
    // the prefix and the extension.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Screenshot-\\d{6}\\.png$"))
                    .match(QString::fromStdString(shot.filename))
                    .hasMatch())
        << shot.filename;
    EXPECT_EQ(shot.mimeType, "image/png");
    EXPECT_EQ(shot.data, bytesOf(png)); // PNG data is taken as it is, not encoded again
    EXPECT_FALSE(shot.isInline);
    EXPECT_NE(state.attachments()[1].id, shot.id);

    // Another picture form is encoded as PNG.
    const QImage picture = pictureOf(12, 9);
    ClipboardOwner bitmap(QStringLiteral("image/bmp"), encoded(picture, "bmp"));
    ASSERT_TRUE(bitmap.started && bitmap.offered);
    actions.pasteScreenshotFromClipboard();
    ASSERT_EQ(state.attachments().size(), 3u);
    // The signature shows that the bitmap was converted, and decoding the result again shows that
    // it kept its 12 × 9 pixels.
    EXPECT_TRUE(isPNG(state.attachments()[2].data));
    EXPECT_EQ(QImage::fromData(state.attachments()[2].data.data(), int(state.attachments()[2].data.size())).size(),
              picture.size());
}

TEST_F(ComposeAttachmentTest, TheScreenshotIsNamedInTheLanguageInEffect) {
    // Hour, minute and second all have one digit, so the names show the zero padding: 9, 5 and 7
    // become 090507.
    const QTime time(9, 5, 7);
    EXPECT_EQ(screenshotFileName(ResolvedLanguage::chinese, time), QStringLiteral("截图-090507.png"));
    EXPECT_EQ(screenshotFileName(ResolvedLanguage::english, time), QStringLiteral("Screenshot-090507.png"));
    EXPECT_EQ(screenshotFileName(ResolvedLanguage::japanese, time), QStringLiteral("スクリーンショット-090507.png"));
}

TEST_F(ComposeAttachmentTest, ChipsFollowTheListAndRemoveExactlyTheirAttachment) {
    std::vector<OutgoingAttachment> three;
    for (const char* name : {"a.pdf", "b.txt", "c.zip"})
        three.push_back(OutgoingAttachment{.id = Uuid::random(), .filename = name, .mimeType = "application/pdf",
                                           .data = Bytes(1536, 1)});
    // The strip hides itself while the list is empty, so show() is told not to wait for it to
    // become visible.
    auto* strip = show(new ComposeAttachmentStrip(state), false);
    EXPECT_FALSE(strip->isVisible());
    // No call to the strip follows: it hears of the change from the state and has its chips ready
    // by the next line.
    state.setAttachments(three);
    ASSERT_EQ(strip->chips().size(), 3u);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->chips()[0]->sizeText(), fileSizeText(1536));
    EXPECT_EQ(strip->chips()[0]->sizeText(), QString::fromStdString(format::fileSize(1536)));

    // Removes the middle one of three, so a chip tied to the wrong neighbour would show in the
    // names that are left.
    QTest::mouseClick(strip->chips()[1]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.pdf", "c.zip"}));
    ASSERT_EQ(strip->chips().size(), 2u);
    // The chips are fetched anew after each click. Index 1 now belongs to what was the third
    // attachment, which its id proves.
    EXPECT_EQ(strip->chips()[1]->attachmentId(), three[2].id);
    // The later chip goes first, so index 0 still means the same chip for the next click.
    QTest::mouseClick(strip->chips()[1]->removeButton(), Qt::LeftButton);
    QTest::mouseClick(strip->chips()[0]->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(state.attachments().empty());
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(ComposeAttachmentTest, ChipsWrapOntoRowsInANarrowWindow) {
    std::vector<OutgoingAttachment> many;
    for (int n = 0; n < 6; ++n)
        many.push_back(OutgoingAttachment{.id = Uuid::random(),
                                          .filename = "attachment-with-a-long-name-" + std::to_string(n) + ".pdf",
                                          .mimeType = "application/pdf"});
    // The list is filled before the strip exists, so the strip has to build its first chips from
    // the state it is given.
    state.setAttachments(many);
    auto* strip = show(new ComposeAttachmentStrip(state));
    window->resize(500, 400);
    // The new width reaches the strip through the event loop; the positions below mean nothing
    // until it has arrived and the pending layout work is done.
    ASSERT_TRUE(waitUntil([&] { return strip->width() <= 500; }));
    QCoreApplication::processEvents();
    const auto chips = strip->chips();
    ASSERT_EQ(chips.size(), 6u);
    // A last chip lower than the first means at least two rows. The checks after it keep each chip
    // within the strip's width and the strip tall enough for the last row.
    EXPECT_GT(chips.back()->y(), chips.front()->y());
    for (auto* chip : chips) EXPECT_LE(chip->geometry().right(), strip->width()) << chip->x();
    EXPECT_GE(strip->height(), chips.back()->geometry().bottom());
}

TEST_F(ComposeAttachmentTest, AnInlineImageGoesIntoTheBodyNotTheAttachments) {
    // Also registers the controller with the state. The action is built from the state and the
    // desktop alone, so this is how it finds the editor.
    showRichEditor(QStringLiteral("look "));
    placeCursorAtEnd(controller.textView);
    const QString picture = write(QStringLiteral("chart.jpg"), encoded(pictureOf(900, 300), "jpg"));
    ComposeAttachmentActions actions(state, model->desktop());
    desktop.imageToOpen = picture;
    ASSERT_TRUE(finish(actions.pickInlineImageForRichEditor()));
    // Comparing the whole list also proves that the panel was opened just once.
    EXPECT_EQ(desktop.imagePanelTitles, (std::vector<QString>{QStringLiteral("选择要内嵌到正文的本地图片")}));
    EXPECT_TRUE(state.attachments().empty());
    const RichTextExport payload = controller.exportPayload();
    ASSERT_EQ(payload.inlineAttachments.size(), 1u);
    EXPECT_EQ(payload.inlineAttachments[0].filename, "chart.jpg");
    // The picture is 900 pixels wide, but the exported body shows it at 520.
    EXPECT_TRUE(payload.htmlBody.contains(QStringLiteral("width:520px;")));

    // A file that is no picture, and a FIFO, put nothing in.
    desktop.imageToOpen = write(QStringLiteral("fake.png"), QByteArrayLiteral("not a picture"));
    // Here the content decides: the .png name does not help bytes that cannot be decoded, whereas
    // an ordinary attachment takes its type from the name.
    ASSERT_TRUE(finish(actions.pickInlineImageForRichEditor()));
    desktop.imageToOpen = fifo(QStringLiteral("picture-pipe"));
    ASSERT_TRUE(finish(actions.pickInlineImageForRichEditor()));
    // Still the one picture from the first choice.
    EXPECT_EQ(controller.exportPayload().inlineAttachments.size(), 1u);
}

TEST(ComposePictures, APictureLargerDecodedThanTheReaderAllowsIsRefused) {
    // 5000 × 5000 pixels take about 95 MiB decoded: more than the reader's limit, less than the
    // toolkit's own default; a few hundred bytes of PNG declare them.
    QImage large(5000, 5000, QImage::Format_RGB32);
    // One flat colour compresses to very little, while the decoded form needs 5000 × 5000 × 4 =
    // 100,000,000 bytes.
    large.fill(Qt::white);
    const QByteArray declared = encoded(large, "png");
    large = QImage();
    // The encoded data stays under 1 MiB, so the refusal below comes from the declared dimensions
    // and not from the length of the input.
    ASSERT_LT(declared.size(), 1 << 20);
    EXPECT_TRUE(decodeImageBounded(declared).isNull());
    // At four bytes a pixel this one takes 16,000,000 bytes, about 15 MiB, and passes.
    const QImage allowed = decodeImageBounded(encoded(pictureOf(2000, 2000), "png"));
    EXPECT_EQ(allowed.size(), QSize(2000, 2000));
}

TEST(ComposeText, LengthsCountWhatAReaderSeesAsOneCharacter) {
    struct Case {
        const char* name;
        QString text;
        qsizetype count;
    };
    // The counts differ from QString::size(). One flag is two code points and four UTF-16 units
    // but counts as 1, and a run of two flags must be split into pairs to give 2. "a\r\nb" has
    // four units and counts 3, because CR LF is a single cluster.
    for (const Case& c : {
             Case{"ascii", QStringLiteral("abc"), 3},
             Case{"flag", QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"), 1},
             Case{"two flags", QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"), 2},
             Case{"thumb with a skin tone", QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 1},
             Case{"family joined by zero-width joiners",
                  QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"), 1},
             Case{"e and a combining accent", QString::fromUtf8("e\xCC\x81"), 1},
             Case{"CR LF", QStringLiteral("a\r\nb"), 3},
             Case{"Chinese", QStringLiteral("你好"), 2},
             Case{"empty", QString(), 0},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphemeCount(c.text), c.count);
    }
}

} // namespace
} // namespace tessary::testing
