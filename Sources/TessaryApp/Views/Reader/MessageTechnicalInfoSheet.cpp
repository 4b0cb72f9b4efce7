/*
 * Shows a message's technical facts as label and value rows in a scrolling dialog that follows the
 * reader. Each ReaderContext::refreshed leads to refresh, which renews the titles, has
 * technicalInfoRows derive the rows from the current analysis, and passes them to showRows.
 * showRows rebuilds the widgets only when the rows differ from those in m_rows. Each value sits in
 * an InfoValue, which sets its own height from its wrapped text, so the scroll area alone does the
 * scrolling.
 */
#include "Views/Reader/MessageTechnicalInfoSheet.h"

#include "Localization/L10n.h"
#include "Platform/Format.h"
#include "ViewModels/AccountsArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SheetChrome.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderContext.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace tessary {

// Reads only its arguments, so it can be called without a sheet. Eight rows are always present,
// with substitutes where data is missing; In-Reply-To is the one row that is left out when absent
// or empty.
std::vector<TechnicalInfoRow> technicalInfoRows(const MailMessage& message, const std::optional<MailAccount>& account,
                                                const std::optional<MailFolder>& folder) {
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };
    std::vector<TechnicalInfoRow> rows;
    rows.emplace_back(QStringLiteral("内部 ID"), q(message.id));
    rows.emplace_back(QStringLiteral("Message-ID"),
                      message.messageIdHeader ? q(*message.messageIdHeader) : QStringLiteral("（无）"));
    if (message.inReplyTo && !message.inReplyTo->empty())
        rows.emplace_back(QStringLiteral("In-Reply-To"), q(*message.inReplyTo));
    QString accountText = QStringLiteral("未知");
    // A known account reads as name, address in angle brackets and sign-in method in parentheses.
    // Every method other than OAuth 2.0 is shown as authorisation code or password.
    if (account) {
        const QString method = account->authMethod == AuthMethod::oauth2 ? QStringLiteral("OAuth 2.0 浏览器授权")
                                                                         : QStringLiteral("授权码 / 密码");
        accountText = q(account->displayName) + QStringLiteral(" <") + q(account->emailAddress) + QStringLiteral("> (") +
                      method + QLatin1Char(')');
    }
    rows.emplace_back(QStringLiteral("所属账号"), accountText);
    // Without a folder record, the raw value of the role stored in the message stands in for the
    // folder's two names.
    rows.emplace_back(QStringLiteral("IMAP 文件夹"),
                      folder ? q(folder->displayName) + QStringLiteral(" (") + q(folder->imapName) + QLatin1Char(')')
                             : q(std::string(rawValue(message.folderRole))));
    rows.emplace_back(QStringLiteral("IMAP UID"), QString::number(message.uid));
    rows.emplace_back(QStringLiteral("邮件大小"), q(format::fileSize(message.size)));
    // A body counts when it is present, even if it is empty. Both give "HTML + 纯文本", and neither
    // gives an empty value.
    QStringList formats;
    if (message.htmlBody)
        formats << QStringLiteral("HTML");
    if (message.textBody)
        formats << QStringLiteral("纯文本");
    rows.emplace_back(QStringLiteral("正文格式"), formats.join(QStringLiteral(" + ")));
    // The first number in the row covers all attachments, inline ones included: five attachments
    // of which two are inline read "5（内联 2）".
    qsizetype inlineCount = 0;
    for (const MailAttachment& attachment : message.attachments)
        inlineCount += attachment.isInline ? 1 : 0;
    // The rows are technical facts in the one language of the sheet; only the counts are filled in.
    rows.emplace_back(QStringLiteral("附件数量"),
                      L10n::fill(QStringLiteral("%1（内联 %2）"),
                                 {QString::number(message.attachments.size()), QString::number(inlineCount)}));
    return rows;
}

namespace {

constexpr QSize kSheetSize{540, 380};
constexpr int kLabelWidth = 96;

QString titleText() {
    return L10n::shared().t(QStringLiteral("邮件技术信息与信头"));
}

// A selectable value that wraps anywhere (identifiers have no spaces) and is exactly as high as
// its lines at the width it is given.
class InfoValue : public QTextEdit {
public:
    // The height is measured last, because it depends on the text, font, margins and wrap mode set
    // before it. The width at this point is provisional; resizeEvent measures again once the
    // layout has assigned the real one.
    InfoValue(const QString& value, int topInset, QWidget* parent) : QTextEdit(parent), m_topInset(topInset) {
        setObjectName(QStringLiteral("technicalInfoValue"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setFont(systemFont(12, QFont::Normal, FontDesign::monospaced));
        // Without the document's default margin the first line starts at the very top, which the
        // baseline alignment in infoRow relies on.
        document()->setDocumentMargin(0);
        setViewportMargins(0, m_topInset, 0, 0);
        // Together with the transparent base colour set in paint(), this lets the sheet's
        // background show through.
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setPlainText(value);
        paint();
        fitHeight(width());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        // Changing the height causes another resize event, but the width is then the same, so
        // fitHeight finds the height already right and the sequence ends.
        fitHeight(viewport()->width());
    }
    void changeEvent(QEvent* event) override {
        QTextEdit::changeEvent(event);
        // setPalette in paint() itself raises PaletteChange; without the flag the two would call
        // each other endlessly.
        if (event->type() == QEvent::PaletteChange && !m_painting)
            paint();
    }

private:
    void fitHeight(int width) {
        // Measuring happens on a clone, so setting a text width does not disturb the layout of the
        // document on screen.
        std::unique_ptr<QTextDocument> probe(document()->clone());
        probe->setDefaultFont(font());
        // The width is kept positive because a negative text width tells QTextDocument not to wrap
        // at all.
        probe->setTextWidth(std::max(width, 1));
        // The inset lies outside the document and has to be added: text 28.4 high with an inset of
        // 2 gives 29 + 2 = 31.
        const int height = int(std::ceil(probe->size().height())) + m_topInset;
        if (height != this->height())
            setFixedHeight(height);
    }
    void paint() {
        // Colours are resolved from the parent's palette, since this widget's own Base and Text
        // are overridden here and would no longer follow a theme change.
        const QPalette source = parentWidget() ? parentWidget()->palette() : palette();
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, primaryColor(source));
        m_painting = true;
        setPalette(pal);
        m_painting = false;
    }
    int m_topInset;
    bool m_painting = false;
};

QWidget* infoRow(const QString& label, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("technicalInfoRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    const QFont labelFont = systemFont(12, QFont::Medium);
    const QFont valueFont = systemFont(12, QFont::Normal, FontDesign::monospaced);
    // Label and value share their first baseline although their fonts rise differently.
    const int rise = QFontMetrics(labelFont).ascent() - QFontMetrics(valueFont).ascent();
    auto* name = new PaletteLabel(label, labelFont, [](const QPalette& pal) { return secondaryLabel(pal); }, row);
    // At most one side is pushed down. With ascents of 11 for the label and 13 for the value, rise
    // is -2, so the label gets 2 above it and the value 0; with the ascents swapped, the value
    // gets the 2.
    name->setContentsMargins(0, std::max(-rise, 0), 0, 0);
    name->setObjectName(QStringLiteral("technicalInfoLabel"));
    name->setFixedWidth(kLabelWidth);
    name->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(new InfoValue(value, std::max(rise, 0), row), 1, Qt::AlignTop);
    return row;
}

} // namespace

MessageTechnicalInfoSheet::MessageTechnicalInfoSheet(ReaderContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("technicalInfoSheet"));
    inheritWindowPalette(this);
    setFixedSize(kSheetSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new SheetTitleBar("info.circle.fill", 15, QFont::Bold, QMargins(20, 13, 20, 13), 8, this);
    m_close = makeSheetCloseButton(this, m_bar);
    m_bar->buttons()->addWidget(m_close);
    column->addWidget(m_bar);
    column->addWidget(makeSheetDivider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_rowsHost = new QWidget(scroll);
    m_rowsHost->setObjectName(QStringLiteral("technicalInfoRows"));
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(20, 20, 20, 20);
    m_rowsLayout->setSpacing(10);
    // This stretch stays the last item for the sheet's lifetime and keeps a short list at the top.
    // showRows counts on it being there.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rowsHost);
    column->addWidget(scroll, 1);

    connect(&context, &ReaderContext::refreshed, this, &MessageTechnicalInfoSheet::refresh);
    // The first fill is done directly, as the signal only reports later changes. The context is
    // held by reference and must outlive the sheet.
    refresh();
}

void MessageTechnicalInfoSheet::refresh() {
    const L10n& l10n = L10n::shared();
    // The texts are set before the check for a message, so they are filled in and follow the
    // language even when there is nothing to show.
    m_bar->setTitle(titleText());
    setWindowTitle(titleText());
    m_close->setText(l10n.t(QStringLiteral("关闭")));
    m_close->updateGeometry();
    // While no message is shown the reader closes the sheet; until then it keeps the last one.
    const ReaderAnalysis* analysis = m_context.analysis();
    if (!analysis)
        return;
    const MailMessage& message = analysis->message;
    showRows(technicalInfoRows(message, m_context.accounts().account(message.accountId),
                               m_context.accounts().folder(message.folderId)));
}

void MessageTechnicalInfoSheet::showRows(std::vector<TechnicalInfoRow> rows) {
    // Equal rows keep their widgets, so a refresh that changes nothing does not lose the user's
    // text selection.
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    // Stops at one item to spare the stretch. takeAt only detaches, so both the widget and its
    // layout item are deleted here, the widget first because it is reached through the item.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Inserting at 0, 1, 2 and so on keeps the rows in order and pushes the stretch along behind
    // them.
    int index = 0;
    for (const auto& [label, value] : m_rows)
        m_rowsLayout->insertWidget(index++, infoRow(label, value, m_rowsHost));
}

} // namespace tessary
