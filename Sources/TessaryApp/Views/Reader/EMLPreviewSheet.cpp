/*
 * Lays out a message as a dialog with a button bar, a header and a body, then keeps its changeable
 * parts current. The constructor builds the widgets once. refresh() then sets what depends on
 * accounts, reading preferences, palette and language, and it runs again on each of those signals
 * and on a palette change. It uses the reply, forward and date widgets without a null check, so it
 * may only run after the header and body are built. The recipients line and the two kinds of body
 * depend on the message, so their pointers are tested first.
 */
#include "Views/Reader/EMLPreviewSheet.h"

#include "Content/CalendarInviteParser.h"
#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/MailWebView.h"
#include "Views/DesignSystem/MessageFileOperations.h"
#include "Views/DesignSystem/OneLineLabel.h"
#include "Views/DesignSystem/SenderAvatarView.h"
#include "Views/DesignSystem/SheetChrome.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/CalendarInviteCard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tessary {
namespace {

// A missing name and an empty one are treated alike: both fall back to the bare address.
QString shownName(const EmailAddress& address) {
    return QString::fromStdString(address.name && !address.name->empty() ? *address.name : address.address);
}

// Colours are passed as functions of a palette instead of fixed values, so a widget holding one
// can work it out again for another palette.
const auto kSecondary = [](const QPalette& pal) { return secondaryLabel(pal); };
const auto kTertiary = [](const QPalette& pal) { return tertiaryLabel(pal); };
const auto kPrimary = [](const QPalette& pal) { return primaryColor(pal); };

// One regular attachment: the paperclip, the file name and its save button on a faint pill.
QWidget* attachmentChip(const MailAttachment& attachment, const EMLPreviewSheet::Areas& areas, QWidget* parent) {
    auto* chip = new ShapeSurface(
        7, [](const QPalette& pal) { return VelinTheme::subtleFill.resolve(pal); }, {}, parent);
    chip->setObjectName(QStringLiteral("emlAttachmentChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    row->addWidget(new SymbolLabel("paperclip", 13, kSecondary, chip));
    auto* name = new PaletteLabel(QString::fromStdString(attachment.filename), systemFont(11.5, QFont::Medium), kPrimary,
                                  chip);
    name->setObjectName(QStringLiteral("emlAttachmentName"));
    row->addWidget(name);
    auto* save = new ShapeButton(L10n::shared().t(QStringLiteral("保存")), ButtonLooks::bordered(false, false), chip);
    save->setObjectName(QStringLiteral("emlAttachmentSave"));
    // The click may come long after this call, so the lambda holds its own copy of the attachment
    // and a guarded pointer to the presentation area. The desktop services are held by plain
    // pointer and must outlive the chip.
    QPointer<PresentationArea> presentation(&areas.presentation);
    const DesktopServices* desktop = &areas.desktop;
    QObject::connect(save, &QAbstractButton::clicked, chip, [presentation, desktop, attachment] {
        if (presentation)
            MessageFiles::saveAttachment(*presentation, *desktop, attachment);
    });
    row->addWidget(save);
    return chip;
}

// The preview's import: the banner on success; a refused hand-off says nothing here.
QCoro::Task<> importInvite(QPointer<PresentationArea> presentation, CalendarInviteInfo invite) {
    // Both parameters are taken by value so that they live in the coroutine's frame. The sheet and
    // the card that started the import can be closed while it is suspended, and the banner still
    // reads the invite afterwards.
    CalendarInviteInfo handed = invite;
    // The presentation pointer is tested after the wait, not before, because the area can go away
    // while the hand-off is running.
    const bool accepted = co_await handCalendarInviteToDesktop(handed);
    if (accepted && presentation)
        presentation->showBanner(calendarInviteOpenedBanner(invite.summary));
}

} // namespace

// The areas are references kept for the sheet's whole life, so each of them must outlive it. The
// attachments are filtered before the layout is made, because buildHeader() reads the filtered
// list: three attachments with one inline give two chips.
EMLPreviewSheet::EMLPreviewSheet(MailMessage message, Areas areas, QWidget* parent)
    : QDialog(parent), m_message(std::move(message)), m_areas(areas) {
    setObjectName(QStringLiteral("emlPreviewSheet"));
    setWindowTitle(L10n::shared().t(QStringLiteral("本地邮件预览 (.eml)")));
    setMinimumSize(kMinimumSize);
    resize(kOpeningSize);
    for (const MailAttachment& attachment : m_message.attachments)
        if (!attachment.isInline)
            m_attachments.push_back(attachment);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new SheetTitleBar("doc.richtext", 14, QFont::DemiBold, QMargins(18, 11, 18, 11), 10, this);
    m_bar->setTitle(L10n::shared().t(QStringLiteral("本地邮件预览 (.eml)")));
    m_reply = new ShapeButton(L10n::shared().t(QStringLiteral("回复")), ButtonLooks::bordered(false, true, "arrowshape.turn.up.left"), m_bar);
    m_reply->setObjectName(QStringLiteral("emlPreviewReply"));
    m_forward =
        new ShapeButton(L10n::shared().t(QStringLiteral("转发")), ButtonLooks::bordered(false, true, "arrowshape.turn.up.right"), m_bar);
    m_forward->setObjectName(QStringLiteral("emlPreviewForward"));
    // The sheet's own texts are shown as written in every language.
    ShapeButton* close = makeSheetCloseButton(this, m_bar);
    close->setText(L10n::shared().t(QStringLiteral("关闭")));
    m_bar->buttons()->addWidget(m_reply);
    m_bar->buttons()->addWidget(m_forward);
    m_bar->buttons()->addWidget(close);
    connect(m_reply, &QAbstractButton::clicked, this, &EMLPreviewSheet::reply);
    connect(m_forward, &QAbstractButton::clicked, this, &EMLPreviewSheet::forward);
    column->addWidget(m_bar);
    column->addWidget(makeSheetDivider(this));
    column->addWidget(buildHeader());
    column->addWidget(makeSheetDivider(this));
    // The stretch of 1 gives the body the spare height, while the bar and header keep their own.
    column->addWidget(buildBody(), 1);

    // Accounts can appear or vanish and the reading settings can change while the sheet is open.
    // With the sheet as receiver, the connections end when it is destroyed.
    connect(&areas.accounts, &AccountsArea::changed, this, &EMLPreviewSheet::refresh);
    connect(&areas.preferences, &PreferencesArea::readingChanged, this, &EMLPreviewSheet::refresh);
    // The date follows the interface language.
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &EMLPreviewSheet::refresh);
    // The palette is settled before the first refresh(), which reads colours from it and fills in
    // the date label that was created empty.
    inheritWindowPalette(this);
    refresh();
}

// Besides returning the header, this sets m_date, and m_recipients when the message has
// recipients. The invitation card and the attachment row are added only when there is something to
// put in them.
QWidget* EMLPreviewSheet::buildHeader() {
    auto* header = new ShapeSurface(0, [](const QPalette& pal) { return VelinTheme::paperSurface.resolve(pal); }, {}, this);
    header->setObjectName(QStringLiteral("emlPreviewHeader"));
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(22, 14, 22, 14);
    stack->setSpacing(10);

    auto* subject = new PaletteLabel(QString::fromStdString(m_message.subject), systemFont(19, QFont::Bold), kPrimary,
                                     header, true);
    subject->setObjectName(QStringLiteral("emlPreviewSubject"));
    subject->setWordWrap(true);
    stack->addWidget(subject);

    auto* senderLine = new QWidget(header);
    auto* senderRow = new QHBoxLayout(senderLine);
    senderRow->setContentsMargins(0, 0, 0, 0);
    senderRow->setSpacing(10);
    senderRow->addWidget(new SenderAvatarView(m_message.from, accentColor(palette()), 34, false, false, senderLine));
    auto* who = new QWidget(senderLine);
    auto* whoColumn = new QVBoxLayout(who);
    whoColumn->setContentsMargins(0, 0, 0, 0);
    whoColumn->setSpacing(2);
    auto* nameLine = new QWidget(who);
    auto* nameRow = new QHBoxLayout(nameLine);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(6);
    auto* name = new PaletteLabel(shownName(m_message.from), systemFont(13.5, QFont::DemiBold), kPrimary, nameLine);
    name->setObjectName(QStringLiteral("emlPreviewSenderName"));
    nameRow->addWidget(name);
    auto* address = new PaletteLabel(QStringLiteral("<") + QString::fromStdString(m_message.from.address) +
                                         QStringLiteral(">"),
                                     systemFont(12), kTertiary, nameLine);
    address->setObjectName(QStringLiteral("emlPreviewSenderAddress"));
    nameRow->addWidget(address);
    nameRow->addStretch(1);
    whoColumn->addWidget(nameLine);
    // Without recipients the line is left out and m_recipients stays null, which refresh() checks.
    if (!m_message.to.empty()) {
        QStringList names;
        for (const EmailAddress& recipient : m_message.to)
            names << shownName(recipient);
        auto* recipients = new OneLineLabel(who);
        recipients->setObjectName(QStringLiteral("emlPreviewRecipients"));
        recipients->setFont(systemFont(12));
        // The separator between names goes through the string table too, so the joined list suits
        // the language as the template does.
        recipients->setFullText(L10n::shared().t(QStringLiteral("收件人：%1"), names.join(L10n::shared().t(QStringLiteral("、")))));
        whoColumn->addWidget(recipients);
        // Kept so that refresh() can colour it; unlike the labels around it, this one was given no
        // colour function.
        m_recipients = recipients;
    }
    senderRow->addWidget(who, 1);
    m_date = new PaletteLabel(QString(), systemFont(11.5), kTertiary, senderLine);
    m_date->setObjectName(QStringLiteral("emlPreviewDate"));
    senderRow->addWidget(m_date, 0, Qt::AlignVCenter);
    stack->addWidget(senderLine);

    if (std::optional<CalendarInviteInfo> invite = CalendarInviteParser::extract(m_message)) {
        // The callback copies the invite because the optional ends with this block. The task it
        // starts is not kept: QCoro starts a task at once and lets it run to its end without a
        // holder.
        QPointer<PresentationArea> presentation(&m_areas.presentation);
        auto* card = new CalendarInviteCard(
            *invite,
            [presentation, invite = *invite] { importInvite(presentation, invite); },
            header);
        card->setObjectName(QStringLiteral("emlPreviewInvite"));
        stack->addWidget(card);
    }

    if (!m_attachments.empty()) {
        // The scroll area keeps a long row of chips from forcing the sheet wider; the row runs
        // past the visible part instead. Neither scroll bar is drawn, so none takes height from
        // the chips.
        auto* scroll = new QScrollArea(header);
        scroll->setObjectName(QStringLiteral("emlPreviewAttachments"));
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        auto* chips = new QWidget(scroll);
        auto* chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(0, 0, 0, 0);
        chipRow->setSpacing(8);
        for (const MailAttachment& attachment : m_attachments)
            chipRow->addWidget(attachmentChip(attachment, m_areas, chips));
        // The stretch takes up the leftover width, so a few chips stay together at the leading
        // edge.
        chipRow->addStretch(1);
        scroll->setWidget(chips);
        makeScrollAreaTransparent(scroll);
        // Measured only now that the chips are in the row, since their size hint decides the
        // height. Without a fixed height the scroll area would claim its own default one.
        scroll->setFixedHeight(chips->sizeHint().height());
        stack->addWidget(scroll);
    }
    return header;
}

QWidget* EMLPreviewSheet::buildBody() {
    // An empty HTML body counts as none.
    if (m_message.htmlBody && !m_message.htmlBody->empty()) {
        // Exactly one of m_webView and m_plainBody is set by this method, and the other stays
        // null. Image loading, font scale and colour scheme are not set here; refresh() supplies
        // them.
        m_webView = new MailWebView(this);
        m_webView->setObjectName(QStringLiteral("emlPreviewWebView"));
        m_webView->setMessageKey(QString::fromStdString(m_message.id));
        m_webView->setHtmlContent(QString::fromStdString(*m_message.htmlBody));
        m_webView->setForceLightPaper(std::nullopt);
        // Quoted history stays open, so the message is shown at full length.
        m_webView->setCollapseQuotedHistory(false);
        m_webView->setFindQuery(QString());
        m_webView->setFindTrigger(0);
        m_webView->setFindBackwards(false);
        return m_webView;
    }
    m_plainBody = new QTextEdit(this);
    m_plainBody->setObjectName(QStringLiteral("emlPreviewPlainBody"));
    m_plainBody->setReadOnly(true);
    // Must follow setReadOnly(), which sets interaction flags of its own and would drop selection
    // by keyboard.
    m_plainBody->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_plainBody->setFrameShape(QFrame::NoFrame);
    m_plainBody->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_plainBody->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_plainBody->setLineWrapMode(QTextEdit::WidgetWidth);
    // The same 22 as the header's side margins, so the text lines up with the subject above it.
    m_plainBody->document()->setDocumentMargin(22);
    // Only a missing text body falls back to the snippet; one that is present but empty is shown
    // as it is. Being set as plain text, any markup in it appears literally.
    m_plainBody->setPlainText(QString::fromStdString(m_message.textBody ? *m_message.textBody : m_message.snippet));
    return m_plainBody;
}

// Colours are set on every call, but the font and line spacing only when the font has changed or
// the spacing was never applied. Does nothing for an HTML message.
void EMLPreviewSheet::applyPlainText() {
    if (!m_plainBody)
        return;
    QPalette pal = m_plainBody->palette();
    pal.setColor(QPalette::Base, VelinTheme::paperSurface.resolve(palette()));
    pal.setColor(QPalette::Text, primaryColor(palette()));
    m_plainBody->setPalette(pal);
    // The base size is multiplied by the reader's scale: 14 at scale 1, 17.5 at 1.25.
    const QFont font = systemFont(14 * m_areas.preferences.readerFontScale());
    // Comparing fonts is not enough, since on the first call the font may already match while the
    // spacing is still missing; the property records that. It is never cleared, so code that
    // replaces the text later must reset it, or the new paragraphs stay unspaced.
    if (m_plainBody->font() == font && m_plainBody->property("linesSpaced").toBool())
        return;
    m_plainBody->setFont(font);
    m_plainBody->document()->setDefaultFont(font);
    // Five points between lines, on every paragraph of the body.
    QTextCursor cursor(m_plainBody->document());
    // A block format reaches only the paragraphs in the selection, so the whole document is
    // selected. Merging changes the line height and leaves other paragraph settings alone.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    m_plainBody->setProperty("linesSpaced", true);
}

// Can be called any number of times: it only sets values on existing widgets and creates none.
void EMLPreviewSheet::refresh() {
    const bool hasAccount = !m_areas.accounts.accounts().empty();
    m_reply->setVisible(hasAccount);
    m_forward->setVisible(hasAccount);
    m_date->setText(MailDateFormatter::fullDateTime(m_message.date));
    if (m_recipients) {
        QPalette pal = m_recipients->palette();
        pal.setColor(QPalette::WindowText, secondaryLabel(palette()));
        m_recipients->setPalette(pal);
    }
    if (m_webView) {
        m_webView->setAllowRemoteImages(m_areas.preferences.autoLoadRemoteImages());
        m_webView->setFontScale(m_areas.preferences.readerFontScale());
        m_webView->setColorScheme(colorScheme(palette()));
    }
    applyPlainText();
}

// A palette change that arrives before the reply button exists is skipped, and the constructor's
// closing refresh() makes up for it. The palettes refresh() sets are on child widgets, whose
// change events do not come back to the dialog.
void EMLPreviewSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_reply)
        refresh();
}

// The message is copied and the windows reference taken before reject(), because closing may lead
// to the sheet's destruction. No member may be touched after that call.
void EMLPreviewSheet::reply() {
    const MailMessage message = m_message;
    Windows& windows = m_areas.windows;
    reject();
    windows.openReply(message, false, QString());
}

// Follows the same order as reply(): copy first, close, then open the compose window from the
// locals.
void EMLPreviewSheet::forward() {
    const MailMessage message = m_message;
    Windows& windows = m_areas.windows;
    reject();
    windows.openForward(message);
}

} // namespace tessary
