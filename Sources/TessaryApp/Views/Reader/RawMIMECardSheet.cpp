/*
 * Shows a message's raw source in a read-only dialog with copy, export and close buttons. Both
 * constructors end up in build, which makes the widgets and calls setMessage. That raises
 * m_generation and starts fillRawSourceSheet, which exports and shortens the source on a worker
 * and returns it to showText together with its generation number. Only the newest generation is
 * displayed, so slow exports cannot overwrite later ones. The shortening affects the display
 * alone; RawSource::copyToClipboard exports the message again in full.
 */
#include "Views/Reader/RawMIMECardSheet.h"

#include "Localization/L10n.h"
#include "MIME/MIMEBuilder.h"
#include "Platform/Text.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ViewModelTasks.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SheetChrome.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderContext.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tessary {
namespace RawSource {

// The export may contain bytes that are not valid UTF-8, so it is sanitised before anything counts
// characters in it or converts it to a QString.
std::string repairedText(const MailMessage& message) {
    const Bytes eml = MIMEBuilder::exportEML(message);
    return text::sanitizedUtf8(std::string_view(reinterpret_cast<const char*>(eml.data()), eml.size()));
}

QString fullText(const MailMessage& message) {
    return QString::fromStdString(repairedText(message));
}

QString shownText(std::string_view repaired) {
    // Counting stops at the limit, so a source of many megabytes costs no more than its shown part.
    const std::string shown = text::graphemePrefix(repaired, kShownCharacters);
    // Both sizes are in bytes, so equality means that nothing was cut. A source exactly at the
    // limit is therefore shown without the note.
    if (shown.size() == repaired.size())
        return QString::fromStdString(shown);
    // The note is part of the source text as shown, kept as written whatever the language.
    static const QString note = QStringLiteral("\n\n…（已截断超长附件编码内容，完整原文请点击右上角导出 .eml）");
    return QString::fromStdString(shown) + note;
}

// The message is taken by value because the coroutine outlives the call that started it. The
// presentation area may be destroyed during the wait, so it is tracked by a QPointer and checked
// before use; if it is gone, the text is dropped.
QCoro::Task<> copyToClipboard(PresentationArea& presentation, MailMessage message) {
    QPointer<PresentationArea> shownIn(&presentation);
    auto work = [message] { return fullText(message); };
    const QString text = co_await onWorker(work);
    // The label is handed over as it stands: the banner reads it in Chinese in every language.
    if (shownIn)
        shownIn->copyToClipboard(text, QStringLiteral("邮件原始源码"));
}

} // namespace RawSource

// Exports on the worker pool and shows the result unless another message came in meanwhile.
QCoro::Task<> fillRawSourceSheet(QPointer<RawMIMECardSheet> sheet, MailMessage message, int generation) {
    // Shortening also happens on the worker, so only the part to be shown comes back.
    auto work = [message] { return RawSource::shownText(RawSource::repairedText(message)); };
    const QString shown = co_await onWorker(work);
    // The sheet may have been closed and deleted while the export ran; the QPointer is then null.
    if (sheet)
        sheet->showText(shown, generation);
}

namespace {

constexpr QSize kSheetSize{760, 540};

QString titleText() {
    return L10n::shared().t(QStringLiteral("邮件原始源码 (RFC 5322 / MIME)"));
}

// Fills the text's viewport with the paper colour of the palette in force.
class RawSourceText : public QPlainTextEdit {
public:
    explicit RawSourceText(QWidget* parent) : QPlainTextEdit(parent) { paint(); }

protected:
    void changeEvent(QEvent* event) override {
        QPlainTextEdit::changeEvent(event);
        // The flag stops the PaletteChange raised by setPalette in paint() from calling paint()
        // again without end.
        if (event->type() == QEvent::PaletteChange && !m_painting)
            paint();
    }

private:
    void paint() {
        // The parent's palette still carries the theme's colours, whereas this widget's own Base
        // and Text are replaced below.
        const QPalette source = parentWidget() ? parentWidget()->palette() : palette();
        QPalette pal = palette();
        pal.setColor(QPalette::Base, VelinTheme::paperSurface.resolve(source));
        pal.setColor(QPalette::Text, primaryColor(source));
        m_painting = true;
        setPalette(pal);
        m_painting = false;
    }
    bool m_painting = false;
};

} // namespace

RawMIMECardSheet::RawMIMECardSheet(ReaderContext& context, QWidget* parent)
    : QDialog(parent),
      m_onCopy([&context] { context.copyRawSource(); }) {
    ReaderContext* reader = &context;
    // Reads m_message at the time of the click, so it exports the message as last passed to
    // setMessage.
    m_onExport = [this, reader] { reader->actions().exportMessageToEML(m_message); };
    // Must come before build(), which starts the first export from m_message. Without an analysis
    // the message stays default-constructed.
    if (const ReaderAnalysis* analysis = context.analysis())
        m_message = analysis->message;
    build();
    // The reader closes the sheet when another message is shown; a change to this message's
    // record (its body arriving, say) shows the new source.
    connect(&context, &ReaderContext::refreshed, this, [this, reader] {
        retranslate();
        const ReaderAnalysis* analysis = reader->analysis();
        // A message with another id is ignored. The comparison of the whole record keeps an
        // unrelated refresh from starting a new export, which would replace the text and lose the
        // scroll position and selection.
        if (analysis && analysis->message.id == m_message.id && !(analysis->message == m_message))
            setMessage(analysis->message);
    });
}

// Needs no ReaderContext: the message is given once, either callback may be empty, and language
// changes come from L10n directly.
RawMIMECardSheet::RawMIMECardSheet(MailMessage message, std::function<void()> onCopy, std::function<void()> onExport,
                                   QWidget* parent)
    : QDialog(parent), m_message(std::move(message)), m_onCopy(std::move(onCopy)), m_onExport(std::move(onExport)) {
    build();
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &RawMIMECardSheet::retranslate);
}

void RawMIMECardSheet::build() {
    setObjectName(QStringLiteral("rawSourceSheet"));
    inheritWindowPalette(this);
    setFixedSize(kSheetSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new SheetTitleBar("chevron.left.forwardslash.chevron.right", 14, QFont::DemiBold, QMargins(18, 12, 18, 12), 10, this);
    m_copy = new ShapeButton(QString(), ButtonLooks::bordered(false, true), m_bar);
    m_copy->setObjectName(QStringLiteral("rawSourceCopy"));
    m_export = new ShapeButton(QString(), ButtonLooks::bordered(false, true), m_bar);
    m_export->setObjectName(QStringLiteral("rawSourceExport"));
    m_close = makeSheetCloseButton(this, m_bar);
    m_bar->buttons()->addWidget(m_copy);
    m_bar->buttons()->addWidget(m_export);
    m_bar->buttons()->addWidget(m_close);
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (m_onCopy)
            m_onCopy();
    });
    connect(m_export, &QAbstractButton::clicked, this, [this] {
        if (m_onExport)
            m_onExport();
    });
    column->addWidget(m_bar);
    column->addWidget(makeSheetDivider(this));

    m_text = new RawSourceText(this);
    m_text->setObjectName(QStringLiteral("rawSourceText"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Source lines are kept as they are and long ones scroll sideways, so a wrapped line cannot be
    // mistaken for a folded header.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setFont(systemFont(11.5, QFont::Normal, FontDesign::monospaced));
    m_text->document()->setDocumentMargin(16);
    // No undo history: the text is only ever replaced whole.
    m_text->setUndoRedoEnabled(false);
    column->addWidget(m_text, 1);

    // The title bar and buttons were created without text and get it here.
    retranslate();
    setMessage(m_message);
}

void RawMIMECardSheet::setMessage(const MailMessage& message) {
    m_message = message;
    // Raising the number makes every export still running outdated. If generation 1 finishes after
    // generation 2 was started, showText sees 1 against 2 and drops it. The returned task is not
    // kept, as a QCoro task runs on to its end by itself; until then the previous text stays
    // visible.
    fillRawSourceSheet(QPointer<RawMIMECardSheet>(this), m_message, ++m_generation);
}

void RawMIMECardSheet::showText(const QString& text, int generation) {
    if (generation != m_generation)
        return;
    m_text->setPlainText(text);
    // Equals m_generation only while the text on screen belongs to the latest setMessage, so a
    // difference means an export is still pending.
    m_shownGeneration = generation;
}

void RawMIMECardSheet::retranslate() {
    const L10n& l10n = L10n::shared();
    m_bar->setTitle(titleText());
    setWindowTitle(titleText());
    m_copy->setText(l10n.t(QStringLiteral("复制源码")));
    m_export->setText(l10n.t(QStringLiteral("导出 .eml")));
    m_close->setText(l10n.t(QStringLiteral("关闭")));
    // The labels differ in length between languages, so the layout is told to ask for the buttons'
    // sizes again.
    for (QWidget* button : {static_cast<QWidget*>(m_copy), static_cast<QWidget*>(m_export), static_cast<QWidget*>(m_close)})
        button->updateGeometry();
}

// Returns what is on screen: empty before the first export arrives, and shortened with its note
// for a long source.
QString RawMIMECardSheet::shownText() const {
    return m_text->toPlainText();
}

} // namespace tessary
