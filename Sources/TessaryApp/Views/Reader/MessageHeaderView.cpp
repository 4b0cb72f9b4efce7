/*
 * Builds and refreshes the header above a mail's body: one collapsed line, or a stack of rows for
 * account, subject, chips, note, highlights, sender and read receipt. refresh() drives it: it
 * copies everything the rows display into a Snapshot, rebuilds the row widget only when that
 * differs from the last one shown, then adjusts margins, the three slots handed in and the sender
 * card. Buttons do not touch the rows themselves; they change the shared ReaderViewState or call
 * an action on the context, and the result appears when refresh() runs again. Text typed into the
 * note editor lives in that state and is left out of the Snapshot, so typing does not rebuild the
 * editor under the cursor.
 */
#include "Views/Reader/MessageHeaderView.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/OneLineLabel.h"
#include "Views/DesignSystem/SenderAvatarView.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SmartHighlightPill.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderContext.h"
#include "Views/Reader/SenderCardPopup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tessary {
namespace {

// Used both between the expanded rows and between the row block and the slots below it, so the two
// nested layouts look like one evenly spaced column.
constexpr int kRowSpacing = 12;
constexpr int kAvatarSize = 38;
constexpr qreal kDot = 7;

// A fixed-size symbol.
class SymbolGlyph : public QWidget {
public:
    SymbolGlyph(std::string name, qreal size, QColor color, QWidget* parent)
        : QWidget(parent), m_name(std::move(name)), m_size(size), m_color(color) {
        // The square is a quarter larger than the symbol's point size, rounded up so that no
        // fraction is cut off: size 10 gives 12.5 and so 13 pixels, size 10.5 gives 13.125 and so
        // 14.
        const int side = int(std::ceil(size * 1.25));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SystemSymbol::draw(painter, QRectF(rect()), m_name, m_size, m_color);
    }

private:
    std::string m_name;
    qreal m_size;
    QColor m_color;
};

class Dot : public QWidget {
public:
    // The colour is fixed at construction, so a changed account or label colour needs a new Dot,
    // which a rebuild of the rows provides.
    Dot(QColor color, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(int(kDot), int(kDot)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// A name that is missing and a name that is present but empty both fall back to the address, so
// the result is blank only when the address is blank too.
QString displayName(const EmailAddress& address) {
    return QString::fromStdString(address.name && !address.name->empty() ? *address.name : address.address);
}

// Installs the layout on the host, which must not have one yet, since Qt refuses a second layout
// on the same widget. Margins are set even when they are zero, because a fresh Qt layout otherwise
// takes its margins from the style.
QHBoxLayout* line(QWidget* host, int spacing, QMargins margins = {}) {
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// Wraps a colour that is already resolved as a palette callback that ignores the palette. A
// surface painted this way does not follow a light or dark switch by itself; it gets new colours
// when the rows are built again, which is one reason the scheme is part of the Snapshot.
ShapeSurface::ColorFn fixed(QColor color) {
    return [color](const QPalette&) { return color; };
}

// The label's colour is part of the look: one button per colour.
ShapeButton* clearButton(const QColor& color, const QString& help, QWidget* parent) {
    ShapeButton::Look look;
    look.symbol = "xmark";
    look.symbolSize = 8.5;
    look.color = [color](const QPalette&) { return color; };
    auto* button = new ShapeButton(QString(), look, parent);
    button->setToolTip(help);
    return button;
}

// An address that gives way with an ellipsis in a narrow reader, so its row never asks for more
// than the reader has.
OneLineLabel* addressLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new OneLineLabel(parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
    label->setFullText(text);
    // The tooltip holds the full text, so an address cut by the ellipsis can still be read.
    label->setToolTip(text);
    return label;
}

QFont subjectFont(VisualVibe vibe) {
    QFont font = systemFont(21, QFont::Bold, listFontDesign(vibe));
    // Absolute spacing is in pixels, and the negative value draws the large bold letters slightly
    // closer together.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return font;
}

} // namespace

// The light or dark variant is picked from the parent's palette at creation and then written into
// the style sheet as fixed colours, so a badge that outlives a theme change keeps its old ones.
// The header makes a new badge on every rebuild.
QLabel* makeVIPBadge(QWidget* parent) {
    const QColor orange = systemOrange(colorScheme(parent->palette()));
    auto* badge = new QLabel(QStringLiteral("VIP"), parent);
    badge->setObjectName(QStringLiteral("vipBadge"));
    badge->setFont(systemFont(9.5, QFont::Bold));
    // The background is written with HexArgb because it is translucent; HexRgb would drop the
    // alpha and fill the badge with solid orange, hiding the text of the same colour.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 1px 5px; }")
                             .arg(orange.name(QColor::HexRgb), withOpacity(orange, 0.14).name(QColor::HexArgb)));
    return badge;
}

// Each slot may be null. One that is given becomes a child of the header, which then owns it, and
// stays hidden until refresh() has an analysis to decide by. The context is held by reference and
// must outlive the header.
MessageHeaderView::MessageHeaderView(ReaderContext& context, QWidget* invitationSlot, QWidget* attachmentsSlot,
                                     QWidget* remoteImageSlot, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_layout(new QVBoxLayout(this)),
      m_invitationSlot(invitationSlot),
      m_attachmentsSlot(attachmentsSlot),
      m_remoteImageSlot(remoteImageSlot) {
    m_layout->setSpacing(kRowSpacing);
    // The list order is the order on screen: invitation, attachments, remote images. rebuild()
    // later inserts the rows at index 0, above all of them.
    for (QWidget* slot : {invitationSlot, attachmentsSlot, remoteImageSlot})
        if (slot) {
            slot->setParent(this);
            m_layout->addWidget(slot);
            slot->hide();
        }
    m_card = new SenderCardPopup(context, this);
}

// Joins the display names and puts them into a translated template. The separator is looked up as
// well, so it can differ by language. An empty list would yield the template with nothing in it,
// which is why buildSenderRow() calls this only when there are recipients.
QString MessageHeaderView::recipientSummary(const std::vector<EmailAddress>& to, ResolvedLanguage language) {
    const QString separator = L10n::textIn(language, QStringLiteral("、"));
    QStringList names;
    for (const EmailAddress& address : to)
        names << displayName(address);
    return L10n::textIn(language, QStringLiteral("收件人：%1"), names.join(separator));
}

// An address without a name appears twice, once as the display name and once in the angle
// brackets.
QString MessageHeaderView::addressText(const EmailAddress& address) {
    return displayName(address) + QStringLiteral(" <") + QString::fromStdString(address.address) + QLatin1Char('>');
}

QString MessageHeaderView::addressListText(const std::vector<EmailAddress>& list) {
    QStringList parts;
    for (const EmailAddress& address : list)
        parts << addressText(address);
    return parts.join(QStringLiteral(", "));
}

QString MessageHeaderView::trackerBadgeText(std::int64_t blocked, bool stripping, ResolvedLanguage language) {
    const QString n = QString::number(blocked);
    return stripping ? L10n::textIn(language, QStringLiteral("已防追踪 (%1)"), n)
                     : L10n::textIn(language, QStringLiteral("含追踪 (%1)"), n);
}

// The count covers every blocked pixel, but at most three hosts are named. With a count of 7 and
// five domains, the text says 7 and lists the first three domains. With no domains known, a
// different sentence is used that has no place for hosts.
QString MessageHeaderView::trackerTooltip(const HTMLPrivacyReport& report, ResolvedLanguage language) {
    const QString n = QString::number(report.blockedCount);
    if (report.blockedDomains.empty())
        return L10n::textIn(language, QStringLiteral("已自动剥离 %1 个隐藏追踪像素，正文图片正常显示"), n);
    QStringList hosts;
    for (std::size_t i = 0; i < report.blockedDomains.size() && i < 3; ++i)
        hosts << QString::fromStdString(report.blockedDomains[i]);
    const QString h = hosts.join(QStringLiteral(", "));
    return L10n::textIn(language, QStringLiteral("已拦截 %1 个追踪像素（%2）"), n, h);
}

QWidget* MessageHeaderView::row(const QString& name) const {
    // Searches all descendants of the current rows by object name, so the names set in the build
    // methods act as lookup keys and renaming one breaks its callers. Before the first rebuild
    // there are no rows and the result is null, as it is for a row that the current message does
    // not show. The pointer is good only until the next rebuild deletes the rows.
    return m_rows ? m_rows->findChild<QWidget*>(name) : nullptr;
}

void MessageHeaderView::name(QWidget* widget, const char* rowName) {
    widget->setObjectName(QLatin1String(rowName));
}

// Collects by value everything the rows are built from, so it can be compared later even after the
// analysis has been replaced. Anything new that a build method displays must be added here as
// well, or a change to it will not trigger a rebuild. The analysis must exist; refresh() checks
// that first.
MessageHeaderView::Snapshot MessageHeaderView::snapshot() const {
    const ReaderAnalysis& a = *m_context.analysis();
    const ReaderViewState& state = m_context.state();
    const MailMessage& m = a.message;
    Snapshot s;
    s.id = m.id;
    s.subject = m.subject;
    s.from = m.from;
    s.to = m.to;
    s.cc = m.cc;
    s.date = m.date;
    s.isRead = m.isRead;
    s.colorLabel = m.colorLabel;
    s.snoozeUntil = m.snoozeUntil;
    s.privateNote = m.privateNote;
    s.readReceiptTo = m.readReceiptTo;
    s.readReceiptSent = m.readReceiptSent;
    s.account = a.account;
    // Without an account the label stays empty, and buildExpandedRows() then leaves out the
    // account row altogether.
    if (a.account)
        s.accountLabel = m_context.accounts().disambiguatedLabel(*a.account);
    s.accountColor = a.accountColor.rgba();
    s.vibe = m_context.preferences().visualVibe();
    // Language, vibe and scheme are not properties of the message, but texts, fonts and colours
    // are baked in when the rows are built, so a change to one of them has to make the snapshots
    // differ.
    s.language = L10n::shared().resolvedLanguage();
    s.scheme = m_context.colorScheme();
    s.highlights = a.highlights;
    // Copies just the two fields the badge and its tooltip use. The rest of the report keeps its
    // defaults and so cannot cause a rebuild.
    if (const auto& report = a.content->privacyReport)
        s.trackers = HTMLPrivacyReport{.blockedCount = report->blockedCount, .blockedDomains = report->blockedDomains};
    s.stripTrackingPixels = m_context.preferences().stripTrackingPixels();
    s.unsubscribe = a.content->unsubscribe;
    s.collapsed = state.isHeaderCollapsed;
    s.showDetails = state.showRecipientDetails;
    s.showNoteEditor = state.showingNoteEditor;
    // VIP status belongs to the stored contact, not to the message, so it is looked up again on
    // each refresh. A sender with no contact counts as not VIP.
    const std::optional<MailContact> contact = m_context.workspace().contact(QString::fromStdString(m.from.address));
    s.senderIsVIP = contact && contact->isVIP;
    s.visibleAttachments = a.content->visibleAttachments.size();
    return s;
}

// To be called after any change to the analysis, view state or preferences; it is cheap when
// nothing shown has changed. Without an analysis it returns at once and leaves the header as it
// was.
void MessageHeaderView::refresh() {
    const ReaderAnalysis* analysis = m_context.analysis();
    if (!analysis)
        return;
    Snapshot s = snapshot();
    // The first call has nothing to compare with and always builds. Later calls with an equal
    // snapshot keep the existing widgets, and with them the cursor in the note editor, any text
    // selection and the scroll position of the highlights.
    if (!m_shown || !(*m_shown == s)) {
        rebuild(s);
        m_shown = std::move(s);
    }
    const bool collapsed = m_context.state().isHeaderCollapsed;
    // This part runs even without a rebuild, because the slots depend on the analysis directly and
    // not on the snapshot. When collapsed, all slots are hidden, the gap is dropped and the
    // vertical margins shrink to 10 each, from 18 above and 14 below.
    m_layout->setSpacing(collapsed ? 0 : kRowSpacing);
    m_layout->setContentsMargins(28, collapsed ? 10 : 18, 28, collapsed ? 10 : 14);
    if (m_invitationSlot)
        m_invitationSlot->setVisible(!collapsed && analysis->content->invite.has_value());
    if (m_attachmentsSlot)
        m_attachmentsSlot->setVisible(!collapsed && !analysis->content->visibleAttachments.empty());
    if (m_remoteImageSlot)
        m_remoteImageSlot->setVisible(!collapsed && analysis->showsRemoteImageBanner);
    // Comes last, since a rebuild may just have replaced the avatar that the card is placed under.
    syncSenderCard();
}

void MessageHeaderView::rebuild(const Snapshot& s) {
    ++m_rebuilds;
    // Deleting the old container takes all its row widgets with it and removes it from m_layout.
    // Pointers into the old rows are dead from here on; m_avatar is set again by buildSenderRow()
    // and m_noteEditor by buildNoteEditor(), each only if that row is built.
    delete m_rows;
    m_rows = new QWidget(this);
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kRowSpacing);
    if (s.collapsed)
        rows->addWidget(buildCollapsedLine(s, m_rows));
    else
        buildExpandedRows(s, rows, m_rows);
    m_layout->insertWidget(0, m_rows);
}

// Puts account colour, sender, subject, attachment count and short date on one line. The
// attachment count stands in for the attachment slot, which refresh() hides while the header is
// collapsed.
QWidget* MessageHeaderView::buildCollapsedLine(const Snapshot& s, QWidget* parent) {
    const QPalette pal = palette();
    auto* row = new QWidget(parent);
    name(row, "collapsedLine");
    QHBoxLayout* layout = line(row, 8);
    layout->addWidget(new Dot(QColor::fromRgba(s.accountColor), row));
    QLabel* sender = makePlainLabel(displayName(s.from), systemFont(12.5, QFont::DemiBold), primaryColor(pal), row);
    layout->addWidget(sender);
    layout->addWidget(makePlainLabel(QStringLiteral("·"), systemFont(12.5), quaternaryLabel(pal), row));
    QLabel* subject = makePlainLabel(QString::fromStdString(s.subject), systemFont(12.5, QFont::Medium), secondaryLabel(pal), row);
    // With the Ignored policy the subject's own length no longer counts towards the row's width.
    // Together with the stretch of 1 it takes what the other items leave over, so a long subject
    // is cut instead of widening the reader.
    subject->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subject->setMinimumWidth(0);
    layout->addWidget(subject, 1);
    if (s.visibleAttachments > 0) {
        auto* count = new QWidget(row);
        count->setObjectName(QStringLiteral("attachmentCount"));
        QHBoxLayout* countLayout = line(count, 2);
        countLayout->addWidget(new SymbolGlyph("paperclip", 10, secondaryLabel(pal), count));
        countLayout->addWidget(makePlainLabel(QString::number(s.visibleAttachments), systemFont(10), secondaryLabel(pal), count));
        layout->addWidget(count);
    }
    layout->addWidget(makePlainLabel(MailDateFormatter::shortRelative(s.date), systemFont(11), tertiaryLabel(pal), row));
    ShapeButton::Look look;
    look.symbol = "chevron.down";
    look.symbolSize = 10;
    look.color = [](const QPalette& p) { return secondaryLabel(p); };
    look.fill = [](const QPalette& p) { return VelinTheme::subtleFill.resolve(p); };
    look.fixedSize = QSize(22, 22);
    look.circle = true;
    auto* expand = new ShapeButton(QString(), look, row);
    expand->setObjectName(QStringLiteral("expandHeader"));
    expand->setToolTip(L10n::shared().t(QStringLiteral("展开邮件头部与附件")));
    connect(expand, &QAbstractButton::clicked, this,
            [this] { m_context.updateState([](ReaderViewState& st) { st.isHeaderCollapsed = false; }); });
    layout->addWidget(expand);
    return row;
}

// Adds the rows from top to bottom, skipping those that have nothing to show. The subject and the
// sender row are the only ones that are always present.
void MessageHeaderView::buildExpandedRows(const Snapshot& s, QVBoxLayout* rows, QWidget* parent) {
    const QPalette pal = palette();
    // 1. Account and full date.
    if (s.account) {
        auto* row = new QWidget(parent);
        name(row, "accountRow");
        QHBoxLayout* layout = line(row, 6);
        layout->addWidget(new Dot(QColor::fromRgba(s.accountColor), row));
        layout->addWidget(makePlainLabel(s.accountLabel, systemFont(11.5, QFont::DemiBold), secondaryLabel(pal), row));
        const QString address = QString::fromStdString(s.account->emailAddress);
        // The label can be the address itself. Comparing without regard to case keeps the same
        // address from being printed twice when only its capitals differ.
        if (s.accountLabel.compare(address, Qt::CaseInsensitive) != 0) {
            layout->addWidget(makePlainLabel(QStringLiteral("·"), systemFont(11.5), quaternaryLabel(pal), row));
            OneLineLabel* accountAddress = addressLabel(
                address,
                systemFont(11.5, QFont::Normal,
                           s.vibe == VisualVibe::cyberMono ? FontDesign::monospaced : FontDesign::standard),
                tertiaryLabel(pal), row);
            accountAddress->setObjectName(QStringLiteral("accountAddress"));
            layout->addWidget(accountAddress);
        }
        layout->addStretch(1);
        layout->addWidget(makePlainLabel(MailDateFormatter::fullDateTime(s.date), systemFont(11.5), tertiaryLabel(pal), row));
        ShapeButton::Look look;
        look.symbol = "chevron.up";
        look.symbolSize = 10;
        look.color = [](const QPalette& p) { return tertiaryLabel(p); };
        look.fixedSize = QSize(20, 20);
        auto* collapse = new ShapeButton(QString(), look, row);
        collapse->setObjectName(QStringLiteral("collapseHeader"));
        collapse->setToolTip(L10n::shared().t(QStringLiteral("收起邮件头部，扩大正文阅读区域")));
        connect(collapse, &QAbstractButton::clicked, this,
                [this] { m_context.updateState([](ReaderViewState& st) { st.isHeaderCollapsed = true; }); });
        layout->addWidget(collapse);
        rows->addWidget(row);
    }
    // 2. Subject.
    QLabel* subject = makePlainLabel(QString::fromStdString(s.subject), subjectFont(s.vibe), primaryColor(pal), parent, true);
    name(subject, "subject");
    subject->setWordWrap(true);
    rows->addWidget(subject);
    // 3 to 8.
    if (s.colorLabel || s.snoozeUntil)
        rows->addWidget(buildChips(s, parent));
    // The editor takes the place of the note card, so the two are never built together. That
    // matters because the text widget in both is named noteText. A note that is present but empty
    // gets no card.
    if (s.showNoteEditor)
        rows->addWidget(buildNoteEditor(s, parent));
    else if (s.privateNote && !s.privateNote->empty())
        rows->addWidget(buildNoteCard(s, parent));
    if (!s.highlights.empty())
        rows->addWidget(buildHighlights(s, parent));
    rows->addWidget(buildSenderRow(s, parent));
    if (s.showDetails)
        rows->addWidget(buildAddressDetails(s, parent));
    // The banner needs an address to answer to and disappears once the snapshot says the receipt
    // was sent.
    if (s.readReceiptTo && !s.readReceiptTo->empty() && !s.readReceiptSent)
        rows->addWidget(buildReceiptBanner(s, parent));
}

// Holds the colour label, the reminder, or both; the caller makes sure there is at least one. Each
// chip has a button that clears its value by passing nullopt to the matching action.
QWidget* MessageHeaderView::buildChips(const Snapshot& s, QWidget* parent) {
    auto* row = new QWidget(parent);
    name(row, "chips");
    QHBoxLayout* layout = line(row, 8);
    const L10n& l10n = L10n::shared();
    ReaderContext* context = &m_context;
    if (s.colorLabel) {
        const QColor color = swiftUIColor(*s.colorLabel);
        auto* chip = new ShapeSurface(-1, fixed(withOpacity(color, 0.13)), {}, row);
        chip->setObjectName(QStringLiteral("labelChip"));
        QHBoxLayout* chipLayout = line(chip, 5, QMargins(9, 3, 9, 3));
        chipLayout->addWidget(new Dot(color, chip));
        chipLayout->addWidget(makePlainLabel(localizedName(*s.colorLabel), systemFont(11.5, QFont::DemiBold), color, chip));
        ShapeButton* clear =
            clearButton(withOpacity(color, 0.7), l10n.t(QStringLiteral("清除颜色标签")), chip);
        clear->setObjectName(QStringLiteral("clearLabel"));
        // The message is read from the context at the moment of the click instead of being
        // captured here, so the action gets its current data. If the analysis has gone by then,
        // the click does nothing.
        connect(clear, &QAbstractButton::clicked, this, [context] {
            if (const ReaderAnalysis* a = context->analysis())
                context->actions().setLabel(std::nullopt, a->message);
        });
        chipLayout->addWidget(clear);
        layout->addWidget(chip);
    }
    if (s.snoozeUntil) {
        const QColor orange = systemOrange(s.scheme);
        auto* chip = new ShapeSurface(-1, fixed(withOpacity(orange, 0.12)), {}, row);
        chip->setObjectName(QStringLiteral("snoozeChip"));
        QHBoxLayout* chipLayout = line(chip, 5, QMargins(9, 3, 9, 3));
        chipLayout->addWidget(new SymbolGlyph("bell.badge.fill", 10.5, orange, chip));
        QLabel* text = makePlainLabel(
            l10n.t(QStringLiteral("稍后提醒：%1"), MailDateFormatter::fullDateTime(*s.snoozeUntil)),
            systemFont(11.5, QFont::Medium), orange, chip);
        text->setObjectName(QStringLiteral("snoozeText"));
        chipLayout->addWidget(text);
        ShapeButton* clear =
            clearButton(withOpacity(orange, 0.75), l10n.t(QStringLiteral("清除待办提醒")), chip);
        clear->setObjectName(QStringLiteral("clearSnooze"));
        connect(clear, &QAbstractButton::clicked, this, [context] {
            if (const ReaderAnalysis* a = context->analysis())
                context->actions().snoozeMessage(a->message, std::nullopt);
        });
        chipLayout->addWidget(clear);
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    return row;
}

// An inline editor for the private note. The text lives in the state's noteDraft: the editor is
// filled from it once, writes each edit back to it, and Save reads it from there and not from the
// widget.
QWidget* MessageHeaderView::buildNoteEditor(const Snapshot& s, QWidget* parent) {
    const QColor orange = systemOrange(s.scheme);
    const L10n& l10n = L10n::shared();
    auto* box = new ShapeSurface(9, fixed(withOpacity(orange, 0.08)), fixed(withOpacity(orange, 0.28)), parent);
    name(box, "noteEditor");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    head->addWidget(new SymbolGlyph("note.text", 11.5, orange, box));
    head->addWidget(makePlainLabel(l10n.t(QStringLiteral("私人邮件备注（仅本地可见）")),
                                   systemFont(11.5, QFont::DemiBold), orange, box));
    head->addStretch(1);
    ReaderContext* context = &m_context;
    // Clearing is offered only when the message already has a note stored; for a new one, Cancel
    // is enough.
    if (s.privateNote) {
        const QColor red = s.scheme == ColorScheme::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
        auto* clear = new ShapeButton(l10n.t(QStringLiteral("清空")),
                                       ButtonLooks::plainText([red](const QPalette&) { return red; }, captionFont()), box);
        clear->setObjectName(QStringLiteral("noteClear"));
        connect(clear, &QAbstractButton::clicked, this, [context] {
            const ReaderAnalysis* a = context->analysis();
            if (!a)
                return;
            // The message is copied before the state changes, because updateState() may lead to
            // work that replaces the analysis behind the pointer. The editor is closed and the
            // draft emptied first, then nullopt removes the stored note.
            const MailMessage message = a->message;
            context->updateState([](ReaderViewState& st) {
                st.noteDraft.clear();
                st.showingNoteEditor = false;
            });
            context->actions().saveNote(std::nullopt, message);
        });
        head->addWidget(clear);
    }
    auto* cancel = new ShapeButton(l10n.t(QStringLiteral("取消")),
                                    ButtonLooks::plainText([](const QPalette& p) { return secondaryLabel(p); }, captionFont()), box);
    cancel->setObjectName(QStringLiteral("noteCancel"));
    connect(cancel, &QAbstractButton::clicked, this,
            [context] { context->updateState([](ReaderViewState& st) { st.showingNoteEditor = false; }); });
    head->addWidget(cancel);
    auto* save = new ShapeButton(l10n.t(QStringLiteral("保存备注")), ButtonLooks::bordered(true, false), box);
    save->setObjectName(QStringLiteral("noteSave"));
    connect(save, &QAbstractButton::clicked, this, [context] {
        const ReaderAnalysis* a = context->analysis();
        if (!a)
            return;
        const MailMessage message = a->message;
        // Draft and message are both copied before the editor is closed, so what gets saved does
        // not depend on what the state change sets off.
        const QString text = context->state().noteDraft;
        context->updateState([](ReaderViewState& st) { st.showingNoteEditor = false; });
        context->actions().saveNote(text, message);
    });
    head->addWidget(save);
    column->addLayout(head);

    auto* editor = new QTextEdit(box);
    editor->setObjectName(QStringLiteral("noteText"));
    // Pasted formatting is dropped, which matches the plain text that is stored in the draft.
    editor->setAcceptRichText(false);
    editor->setFont(systemFont(12.5));
    editor->setFixedHeight(62);
    editor->setPlainText(m_context.state().noteDraft);
    editor->setStyleSheet(QStringLiteral("QTextEdit { background: %1; border: 1px solid %2; border-radius: 6px; padding: 4px; }")
                              .arg(VelinTheme::paperSurface.resolve(palette()).name(QColor::HexArgb),
                                   withOpacity(orange, 0.35).name(QColor::HexArgb)));
    // Connected after setPlainText(), so filling the editor does not write the draft back to the
    // state. The inner lambda captures by reference and relies on updateState() running it before
    // it returns.
    connect(editor, &QTextEdit::textChanged, this, [context, editor] {
        const QString text = editor->toPlainText();
        context->updateState([&](ReaderViewState& st) { st.noteDraft = text; });
    });
    column->addWidget(editor);
    m_noteEditor = editor;
    return box;
}

// Shows the stored note read-only with an edit button. The caller guarantees that privateNote has
// a value, which is dereferenced here unchecked.
QWidget* MessageHeaderView::buildNoteCard(const Snapshot& s, QWidget* parent) {
    const QColor orange = systemOrange(s.scheme);
    auto* card = new ShapeSurface(8, fixed(withOpacity(orange, 0.09)), fixed(withOpacity(orange, 0.25)), parent);
    name(card, "noteCard");
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(11, 8, 11, 8);
    layout->setSpacing(8);
    auto* glyph = new SymbolGlyph("note.text", 12, orange, card);
    layout->addWidget(glyph, 0, Qt::AlignTop);
    const QString note = QString::fromStdString(*s.privateNote);
    QLabel* text = makePlainLabel(note, systemFont(12.5), primaryColor(palette(), 0.9), card, true);
    text->setObjectName(QStringLiteral("noteText"));
    text->setWordWrap(true);
    layout->addWidget(text, 1, Qt::AlignTop);
    auto* edit = new ShapeButton(L10n::shared().t(QStringLiteral("编辑")),
                                  ButtonLooks::plainText([orange](const QPalette&) { return orange; }, captionFont()), card);
    edit->setObjectName(QStringLiteral("noteEdit"));
    ReaderContext* context = &m_context;
    // The note is captured by value, since the snapshot reference is gone by the time of a click.
    // Draft and flag are set in one update, so the editor is built with the text already in place.
    connect(edit, &QAbstractButton::clicked, this, [context, note] {
        context->updateState([&](ReaderViewState& st) {
            st.noteDraft = note;
            st.showingNoteEditor = true;
        });
    });
    layout->addWidget(edit, 0, Qt::AlignTop);
    return card;
}

// Lays out one pill per highlight in a strip that scrolls sideways. Both scroll bars are switched
// off, so a strip wider than the reader shows no bar.
QWidget* MessageHeaderView::buildHighlights(const Snapshot& s, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    name(scroll, "highlights");
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it
    // and its pills.
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    QHBoxLayout* layout = line(strip, 8);
    MessageListArea* list = &m_context.list();
    PresentationArea* presentation = &m_context.presentation();
    for (const SmartHighlight& highlight : s.highlights) {
        // The handler stays empty for a highlight that cannot be searched, and the pill is given
        // that empty handler.
        SmartHighlightPill::SearchHandler search;
        if (highlight.isSearchable())
            search = [list](const QString& value) { list->searchRelatedCorrespondence(value); };
        auto* pill = new SmartHighlightPill(
            highlight, false, search,
            [presentation](const QString& value, const QString& label) { presentation->copyToClipboard(value, label); },
            strip);
        pill->setObjectName(QString::fromStdString(highlight.id));
        layout->addWidget(pill);
    }
    layout->addStretch(1);
    scroll->setWidget(strip);
    makeScrollAreaTransparent(scroll);
    // The height is taken from the strip's size hint, so it has to be read after all pills are in
    // the layout; measured earlier, it would be too small. Without a fixed height the scroll area
    // would take its own default height instead of one row of pills.
    scroll->setFixedHeight(strip->sizeHint().height());
    return scroll;
}

// Three parts side by side: the avatar, two text lines for sender and recipients, and the badges.
// Only the text column has a stretch factor, so extra width goes there.
QWidget* MessageHeaderView::buildSenderRow(const Snapshot& s, QWidget* parent) {
    const QPalette pal = palette();
    const L10n& l10n = L10n::shared();
    auto* row = new QWidget(parent);
    name(row, "senderRow");
    QHBoxLayout* layout = line(row, 12);

    auto* avatar = new SenderAvatarView(s.from, QColor::fromRgba(s.accountColor), kAvatarSize, false, !s.isRead, row);
    avatar->setObjectName(QStringLiteral("senderAvatar"));
    avatar->setToolTip(l10n.t(QStringLiteral("点击查看发件人名片与往来邮件")));
    avatar->setCursor(Qt::PointingHandCursor);
    // The avatar's clicks are handled in this class's eventFilter(), which recognises it by
    // comparing with m_avatar. Both lines are needed for every new avatar; without them a click
    // would do nothing after a rebuild.
    avatar->installEventFilter(this);
    m_avatar = avatar;
    layout->addWidget(avatar);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* senderLine = new QHBoxLayout;
    senderLine->setSpacing(6);
    QLabel* senderName = makePlainLabel(displayName(s.from), systemFont(14, QFont::DemiBold), primaryColor(pal), row, true);
    senderName->setObjectName(QStringLiteral("senderName"));
    senderLine->addWidget(senderName);
    if (s.senderIsVIP)
        senderLine->addWidget(makeVIPBadge(row));
    OneLineLabel* senderAddress = addressLabel(QStringLiteral("<") + QString::fromStdString(s.from.address) + QStringLiteral(">"),
                                               systemFont(12), tertiaryLabel(pal), row);
    senderAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    senderAddress->setObjectName(QStringLiteral("senderAddress"));
    senderLine->addWidget(senderAddress);
    senderLine->addStretch(1);
    lines->addLayout(senderLine);

    auto* recipientLine = new QHBoxLayout;
    recipientLine->setSpacing(6);
    if (!s.to.empty()) {
        QLabel* summary = makePlainLabel(recipientSummary(s.to, s.language), systemFont(12), secondaryLabel(pal), row);
        summary->setObjectName(QStringLiteral("recipientSummary"));
        // One line: a long list is cut where the line ends.
        summary->setMinimumWidth(0);
        recipientLine->addWidget(summary, 0);
    }
    // The toggle appears only if the details add recipients worth listing: any Cc, or two or more
    // in To. With a single recipient and no Cc, the summary already names that one.
    if (!s.cc.empty() || s.to.size() >= 2) {
        auto* toggle = new ShapeButton(l10n.t(s.showDetails ? QStringLiteral("收起") : QStringLiteral("更多")),
                                        ButtonLooks::plainText([](const QPalette& p) { return accentColor(p); }, captionFont()),
                                        row);
        toggle->setObjectName(QStringLiteral("detailsToggle"));
        connect(toggle, &QAbstractButton::clicked, this, [this] {
            m_context.updateState([](ReaderViewState& st) { st.showRecipientDetails = !st.showRecipientDetails; });
        });
        recipientLine->addWidget(toggle);
    }
    recipientLine->addStretch(1);
    lines->addLayout(recipientLine);
    layout->addLayout(lines, 1);

    auto* badges = new QHBoxLayout;
    badges->setSpacing(6);
    // A report with a count of zero gets no badge. The stripping preference picks colour, symbol
    // and wording together: green with a tick when pixels are stripped, orange with a crossed-out
    // shield when they are not.
    if (s.trackers && s.trackers->blockedCount > 0) {
        const bool strip = s.stripTrackingPixels;
        const QColor color = strip ? systemGreen(s.scheme) : systemOrange(s.scheme);
        auto* badge = new ShapeSurface(-1, fixed(withOpacity(color, 0.11)), {}, row);
        badge->setObjectName(QStringLiteral("trackerBadge"));
        QHBoxLayout* badgeLayout = line(badge, 3, QMargins(7, 3, 7, 3));
        badgeLayout->addWidget(new SymbolGlyph(strip ? "checkmark.shield.fill" : "shield.slash", 10.5, color, badge));
        QLabel* text = makePlainLabel(trackerBadgeText(s.trackers->blockedCount, strip, s.language),
                                       systemFont(10.5, QFont::Medium), color, badge);
        text->setObjectName(QStringLiteral("trackerText"));
        badgeLayout->addWidget(text);
        badge->setToolTip(trackerTooltip(*s.trackers, s.language));
        badges->addWidget(badge, 0, Qt::AlignVCenter);
    }
    if (s.unsubscribe) {
        ShapeButton::Look look;
        look.symbol = "envelope.badge.shield.half.filled";
        look.symbolSize = 11;
        look.font = systemFont(11, QFont::Medium);
        look.color = [](const QPalette& p) { return secondaryLabel(p); };
        look.fill = [](const QPalette& p) { return VelinTheme::subtleFill.resolve(p); };
        look.border = [](const QPalette& p) { return VelinTheme::hairline.resolve(p); };
        look.padding = QMarginsF(8, 3.5, 8, 3.5);
        auto* button = new ShapeButton(L10n::textIn(s.language, QStringLiteral("退订")), look, row);
        button->setObjectName(QStringLiteral("unsubscribeBadge"));
        button->setToolTip(L10n::textIn(s.language, QStringLiteral("检测到订阅退订入口：%1"),
                                        QString::fromStdString(s.unsubscribe->hostDisplay)));
        // Copied into the handler because the snapshot is only borrowed during the build. The
        // click just stores the target in the state as pending; nothing is unsubscribed at this
        // point.
        const UnsubscribeTarget target = *s.unsubscribe;
        connect(button, &QAbstractButton::clicked, this,
                [this, target] { m_context.updateState([&](ReaderViewState& st) { st.pendingUnsubscribe = target; }); });
        badges->addWidget(button, 0, Qt::AlignVCenter);
    }
    layout->addLayout(badges);
    return row;
}

QWidget* MessageHeaderView::buildAddressDetails(const Snapshot& s, QWidget* parent) {
    const QPalette pal = palette();
    auto* panel = new ShapeSurface(8, [](const QPalette& p) { return VelinTheme::subtleFill.resolve(p); }, {}, parent);
    name(panel, "addressDetails");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(11, 11, 11, 11);
    column->setSpacing(5);
    // Adds one label and value pair. Every label has the same fixed width and is right-aligned, so
    // the values start at the same edge, and both sit at the top so that the label stays beside
    // the first line of a wrapped list.
    const auto detailMetaRow = [&](const QString& label, const QString& value) {
        auto* metaRow = new QHBoxLayout;
        metaRow->setSpacing(8);
        QFont labelFont = captionFont();
        labelFont.setWeight(QFont::Medium);
        QLabel* labelText = makePlainLabel(label, labelFont, secondaryLabel(pal), panel);
        labelText->setFixedWidth(44);
        labelText->setAlignment(Qt::AlignRight | Qt::AlignTop);
        metaRow->addWidget(labelText, 0, Qt::AlignTop);
        QLabel* valueText = makePlainLabel(value, captionFont(), primaryColor(pal), panel, true);
        valueText->setWordWrap(true);
        valueText->setObjectName(QStringLiteral("detailValue"));
        metaRow->addWidget(valueText, 1, Qt::AlignTop);
        column->addLayout(metaRow);
    };
    // The sender is always listed, while To and Cc appear only when they hold someone, so the
    // panel has one to three lines.
    detailMetaRow(L10n::textIn(s.language, QStringLiteral("发件人")), addressText(s.from));
    if (!s.to.empty())
        detailMetaRow(L10n::textIn(s.language, QStringLiteral("收件人")), addressListText(s.to));
    if (!s.cc.empty())
        detailMetaRow(L10n::textIn(s.language, QStringLiteral("抄送@@详细信息")), addressListText(s.cc));
    return panel;
}

// Asks whether to answer the sender's request for a read receipt. The caller has checked that
// readReceiptTo is set and not empty. Neither button hides the banner itself: it goes when a later
// snapshot no longer meets the condition in buildExpandedRows().
QWidget* MessageHeaderView::buildReceiptBanner(const Snapshot& s, QWidget* parent) {
    const QPalette pal = palette();
    const QColor accent = accentColor(pal);
    auto* banner = new ShapeSurface(9, fixed(withOpacity(accent, 0.08)), fixed(withOpacity(accent, 0.24)), parent);
    name(banner, "receiptBanner");
    QHBoxLayout* layout = line(banner, 9, QMargins(12, 8, 12, 8));
    layout->addWidget(new SymbolGlyph("checkmark.message.fill", 13, accent, banner));
    const QString a = QString::fromStdString(*s.readReceiptTo);
    const QString request = L10n::textIn(s.language, QStringLiteral("发件人请求「已读回执」（%1）"));
    QLabel* text = makePlainLabel(L10n::fill(request, {a}), systemFont(12, QFont::Medium), primaryColor(pal), banner);
    text->setObjectName(QStringLiteral("receiptText"));
    layout->addWidget(text);
    layout->addStretch(1);
    auto* ignore = new ShapeButton(L10n::shared().t(QStringLiteral("忽略")), ButtonLooks::bordered(false, false), banner);
    ignore->setObjectName(QStringLiteral("receiptIgnore"));
    auto* send = new ShapeButton(L10n::textIn(s.language, QStringLiteral("发送已读回执")),
                                 ButtonLooks::bordered(true, false), banner);
    send->setObjectName(QStringLiteral("receiptSend"));
    ReaderContext* context = &m_context;
    connect(ignore, &QAbstractButton::clicked, this, [context] {
        if (const ReaderAnalysis* a = context->analysis())
            context->actions().dismissReadReceipt(a->message);
    });
    connect(send, &QAbstractButton::clicked, this, [context] {
        if (const ReaderAnalysis* a = context->analysis())
            context->actions().sendReadReceipt(a->message);
    });
    layout->addWidget(ignore);
    layout->addWidget(send);
    return banner;
}

bool MessageHeaderView::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends the release to the widget that was pressed, even if the pointer has moved off it.
    // The rectangle test therefore lets the user cancel by dragging away. Every release on the
    // avatar is consumed, also for other buttons, while all other events go on to the base class.
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_avatar->rect().contains(mouse->position().toPoint()))
            toggleSenderCard();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MessageHeaderView::toggleSenderCard() {
    const ReaderAnalysis* analysis = m_context.analysis();
    if (!analysis)
        return;
    // Flips the flag only; the card itself is shown or hidden in syncSenderCard() on the next
    // refresh.
    m_context.updateState([](ReaderViewState& st) { st.showingSenderCard = !st.showingSenderCard; });
    // Counted on every click, also the one that closes the card; the last count to finish wins.
    QPointer<ReaderContext> context(&m_context);
    const std::string messageId = analysis->message.id;
    const QString address = QString::fromStdString(analysis->message.from.address);
    // The values are passed as parameters and not captured: a coroutine keeps its parameters in
    // its own frame, whereas the captures of this temporary lambda would be destroyed at the end
    // of the statement, before the count arrives.
    [](QPointer<ReaderContext> context, std::string messageId, QString address) -> QCoro::Task<> {
        const std::int64_t count = co_await context->workspace().countMessagesFromSender(address);
        // While the count was running, the reader may have been closed or moved to another mail.
        // The QPointer is null if the context was destroyed, and comparing ids drops a count that
        // belongs to the previous message instead of showing it for the new one.
        if (!context || !context->analysis() || context->analysis()->message.id != messageId)
            co_return;
        context->updateState([&](ReaderViewState& st) { st.senderHistoryCount = count; });
    }(context, messageId, address);
}

void MessageHeaderView::syncSenderCard() {
    // The rows may have been built again: the card follows the current avatar.
    const bool wanted = m_context.state().showingSenderCard && m_avatar && isVisible();
    if (wanted)
        m_card->showBelow(m_avatar, [this] { toggleSenderCard(); });
    else if (m_card->isVisible())
        m_card->hide();
}

} // namespace tessary
