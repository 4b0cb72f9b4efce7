/*
 * Turns one message into a QTextDocument and sends it to a printer. printCurrentMessage takes the
 * privacy settings from the preferences, lets the user choose a printer, and hands over to print,
 * which has buildDocument make the document. buildDocument writes from top to bottom through a
 * single cursor, so the order of its insertions is the order on paper. The body comes last, from
 * appendBody, which prefers HTML and falls back to plain text.
 */
#include "Views/Reader/MessagePrinter.h"

#include "Content/HTMLPrivacyInspector.h"
#include "Localization/MailDateFormatter.h"
#include "MIME/HTMLText.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/ReaderHTMLScrub.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace tessary::MessagePrinter {
namespace {

using namespace Qt::StringLiterals;

// The text view the document is laid out in before printing, in points.
constexpr qreal kPageTextWidth = 520;

QTextCharFormat style(qreal points, QFont::Weight weight, const QColor& color) {
    QTextCharFormat format;
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(weight);
    format.setFont(font);
    format.setForeground(color);
    return format;
}

// The styles are function-local statics so that their QFont is made at the first call, when the
// application object exists, and not during static initialisation.
const QTextCharFormat& titleStyle() {
    static const QTextCharFormat format = style(17, QFont::Bold, Qt::black);
    return format;
}
const QTextCharFormat& labelStyle() {
    static const QTextCharFormat format = style(10.5, QFont::DemiBold, Qt::darkGray);
    return format;
}
const QTextCharFormat& valueStyle() {
    static const QTextCharFormat format = style(10.5, QFont::Normal, Qt::black);
    return format;
}
const QTextCharFormat& bodyStyle() {
    static const QTextCharFormat format = style(12, QFont::Normal, Qt::black);
    return format;
}

QString joinedAddresses(const std::vector<EmailAddress>& addresses) {
    QStringList parts;
    for (const EmailAddress& address : addresses) parts << QString::fromStdString(address.formattedRFC5322());
    return parts.join(u", "_s);
}

// The line break belongs to the value, so each call leaves the cursor at the start of a new
// paragraph for whatever follows.
void appendHeaderLine(QTextCursor& cursor, const QString& label, const QString& value) {
    cursor.insertText(label, labelStyle());
    cursor.insertText(value + u'\n', valueStyle());
}

QString strippedText(const std::string& html) { return QString::fromStdString(MIMEParser::stripHTML(html)); }

// Inserts the first usable form of the body: the cleaned HTML, then the plain text, then text
// extracted from the HTML or the snippet.
void appendBody(QTextCursor& cursor, const MailMessage& message, Privacy privacy) {
    if (message.htmlBody && !message.htmlBody->empty()) {
        // Each step works on the output of the one before. The scrub runs for all HTML, while the
        // next two depend on the settings: with both flags true, tracking images are removed but
        // other remote references stay.
        QString html = ReaderHTMLScrub::sanitizeHTMLForExternalOrPrint(QString::fromStdString(*message.htmlBody));
        if (privacy.stripTrackingPixels)
            html = QString::fromStdString(HTMLPrivacyInspector::inspectAndSanitize(html.toStdString()).sanitizedHTML);
        if (!privacy.autoLoadRemoteImages) html = ReaderHTMLScrub::stripRemoteResourcesForPrint(html);
        const QTextDocumentFragment fragment = QTextDocumentFragment::fromHtml(html);
        // The fragment can be empty although the HTML was not, for instance when scrubbing left
        // nothing to show. The text forms below are then used, so the page does not end after the
        // separator.
        if (!fragment.isEmpty()) {
            cursor.insertFragment(fragment);
            return;
        }
        cursor.insertText(message.textBody ? QString::fromStdString(*message.textBody) : strippedText(*message.htmlBody),
                          bodyStyle());
        return;
    }
    if (message.textBody) {
        cursor.insertText(QString::fromStdString(*message.textBody), bodyStyle());
        return;
    }
    // The snippet serves only a message that has neither body.
    cursor.insertText(strippedText(message.htmlBody ? *message.htmlBody : message.snippet), bodyStyle());
}

} // namespace

std::unique_ptr<QTextDocument> buildDocument(const MailMessage& message, Privacy privacy) {
    auto document = std::make_unique<QTextDocument>();
    document->setTextWidth(kPageTextWidth);
    QTextCursor cursor(document.get());
    cursor.insertText(QString::fromStdString(message.subject) + u"\n\n"_s, titleStyle());

    const QString senderAddress = QString::fromStdString(message.from.address);
    // A missing or empty name is replaced by the address, which then appears twice, once outside
    // and once inside the angle brackets.
    const QString senderName = message.from.name && !message.from.name->empty()
                                   ? QString::fromStdString(*message.from.name)
                                   : senderAddress;
    appendHeaderLine(cursor, u"发件人："_s, senderName + u" <"_s + senderAddress + u">"_s);
    if (!message.to.empty()) appendHeaderLine(cursor, u"收件人："_s, joinedAddresses(message.to));
    if (!message.cc.empty()) appendHeaderLine(cursor, u"抄送："_s, joinedAddresses(message.cc));
    appendHeaderLine(cursor, u"日期："_s, MailDateFormatter::fullDateTime(message.date));
    QStringList attachmentNames;
    for (const MailAttachment& attachment : message.attachments) {
        // Inline parts are not listed, so a message whose attachments are all inline gets no
        // attachment line.
        if (!attachment.isInline) attachmentNames << QString::fromStdString(attachment.filename);
    }
    if (!attachmentNames.isEmpty()) appendHeaderLine(cursor, u"附件："_s, attachmentNames.join(u"、"_s));
    cursor.insertText(u'\n' + QString(60, QChar(0x2500)) + u"\n\n"_s, labelStyle());
    appendBody(cursor, message, privacy);
    return document;
}

void print(const MailMessage& message, Privacy privacy, QPrinter& printer) {
    printer.setDocName(QString::fromStdString(message.subject));
    const auto document = buildDocument(message, privacy);
    // Setting only a text width leaves the page height unset, so QTextDocument paginates a copy
    // for the printer's page here.
    document->print(&printer);
}

void printCurrentMessage(const PreferencesArea& preferences, const MailMessage& message, QWidget* parent) {
    // The settings are read before the dialog opens, so a preference changed while it is open does
    // not affect this job.
    const Privacy privacy{.stripTrackingPixels = preferences.stripTrackingPixels(),
                          .autoLoadRemoteImages = preferences.autoLoadRemoteImages()};
    QPrinter printer;
    printer.setDocName(QString::fromStdString(message.subject));
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QString::fromStdString(message.subject));
    // exec() runs its own event loop until the dialog closes, and the message is read again
    // afterwards. The caller must therefore keep the referenced message alive and unchanged for
    // the whole call.
    if (dialog.exec() != QDialog::Accepted) return;
    print(message, privacy, printer);
}

} // namespace tessary::MessagePrinter
