/*
 * Builds the To, Cc and Bcc rows of a compose form and keeps their visibility and suggestion
 * strips in step with the shared compose state. User actions write to the state: the switch flips
 * its Cc/Bcc flag, focus records the field, and a chosen chip rewrites the row's raw text. Changes
 * reported by the state or the workspace come back through refresh, which recomputes what each
 * strip offers. The rows hold no recipient text of their own, so the state stays the one place to
 * change it.
 */
#include "Views/Compose/RecipientRows.h"

#include "Localization/L10n.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/Compose/ComposeFormParts.h"
#include "Views/Compose/RecipientTokenField.h"
#include "Views/Compose/RecipientTokenHelper.h"
#include "Views/DesignSystem/ChipStrip.h"
#include "Views/DesignSystem/SystemSymbol.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tessary {
namespace {

using composeform::inputColumn;
using composeform::itemSpacing;
using composeform::labelWidth;
using composeform::rowInset;
constexpr int kLabelDrop = 3;
constexpr int kRowPadding = 6;
constexpr int kStripSpacing = 6;
constexpr int kStripTrailingSpace = 8;

// Display text for a chip. The name goes in unquoted even when it holds a comma, because this
// string is not parsed; the token written to the row is built separately by the token helper.
QString suggestionText(const EmailAddress& contact) {
    const QString address = QString::fromStdString(contact.address);
    if (!contact.name || contact.name->empty()) return address;
    return QString::fromStdString(*contact.name) + QStringLiteral(" <") + address + u'>';
}

} // namespace

RecipientSuggestionStrip::RecipientSuggestionStrip(QWidget* parent) : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(inputColumn, 0, rowInset, kStripTrailingSpace);
    const ChipStrip strip = makeChipStrip(this, kStripSpacing);
    m_scroll = strip.area;
    m_content = strip.area->widget();
    m_line = strip.line;
    outer->addWidget(m_scroll);
    setVisible(false);
}

// Rebuilds the chips when the list differs from the one shown, so repeated refreshes with equal
// suggestions leave the buttons alone. Visibility is set on each call, outside that check. Old
// chips are hidden at once but deleted later, because a chip's own click can lead back here
// through chosen and the state's change signal.
void RecipientSuggestionStrip::show(const std::vector<EmailAddress>& suggestions) {
    if (suggestions != m_shown) {
        for (QPushButton* chip : m_chips) {
            chip->hide();
            chip->deleteLater();
        }
        m_chips.clear();
        for (const EmailAddress& contact : suggestions) {
            auto* chip = new QPushButton(suggestionText(contact), m_content);
            chip->setIcon(SystemSymbol::icon("person.crop.circle.fill", palette().color(QPalette::Highlight), 14));
            chip->setFlat(true);
            chip->setCursor(Qt::PointingHandCursor);
            // Clicking a chip must not take focus from the entry line. A focus loss would queue a
            // commit, and the half-typed "bo" could become a token of its own instead of being
            // replaced by the contact.
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setStyleSheet(QStringLiteral(
                "QPushButton { border: 1px solid palette(highlight); border-radius: 10px; padding: 2px 10px;"
                " background: rgba(10, 132, 255, 0.10); }"));
            // The contact is captured by value, so the chip does not depend on the caller's list
            // staying alive.
            connect(chip, &QPushButton::clicked, this, [this, contact] { emit chosen(contact); });
            // Inserting at the number of chips made so far keeps the suggestions in order and puts
            // them ahead of old chips still in the line awaiting deletion.
            m_line->insertWidget(static_cast<int>(m_chips.size()), chip);
            m_chips.append(chip);
        }
        m_shown = suggestions;
        // The height follows the first chip, with 2 pixels to spare, and drops to 0 when there are
        // none.
        m_scroll->setFixedHeight(m_chips.isEmpty() ? 0 : m_chips.front()->sizeHint().height() + 2);
    }
    setVisible(!suggestions.empty());
}

RecipientRows::RecipientRows(ComposeSheetState& state, const WorkspaceArea& workspace, QWidget* parent)
    : QWidget(parent), m_state(state), m_workspace(workspace) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const L10n& l10n = L10n::shared();
    // The To row must be made before the connections below, since makeRow creates m_switch while
    // building it.
    m_to = makeRow(RecipientField::to, l10n.t(QStringLiteral("收件人")),
                   l10n.t(QStringLiteral("输入收件人邮箱，回车或逗号确认")), false);
    m_cc = makeRow(RecipientField::cc, l10n.t(QStringLiteral("抄送")),
                   l10n.t(QStringLiteral("可选，输入抄送邮箱后回车或逗号确认")), true);
    m_bcc = makeRow(RecipientField::bcc, l10n.t(QStringLiteral("密送")),
                    l10n.t(QStringLiteral("可选，输入密送邮箱后回车或逗号确认")), true);
    for (const Row* each : {&m_to, &m_cc, &m_bcc}) {
        if (each->divider) column->addWidget(each->divider);
        column->addWidget(each->row);
        column->addWidget(each->strip);
    }

    // The click changes the state alone; the rows appear or disappear when refresh runs on the
    // state's changed signal.
    connect(m_switch, &QPushButton::clicked, this, [this] { m_state.setShowCcBcc(!m_state.showCcBcc()); });
    connect(&m_state, &ComposeSheetState::changed, this, &RecipientRows::refresh);
    connect(&m_workspace, &WorkspaceArea::changed, this, &RecipientRows::refresh);
    refresh();
}

// Creates one row's widgets and wires them to its field, leaving the caller to put them in the
// column. The divider stays null for a row without one, so code that touches dividers has to allow
// for that or keep to Cc and Bcc, as refresh does.
RecipientRows::Row RecipientRows::makeRow(RecipientField field, const QString& label, const QString& placeholder,
                                          bool withDivider) {
    Row made;
    if (withDivider) made.divider = makeComposeDivider(this, inputColumn);
    made.row = new QWidget(this);
    auto* line = new QHBoxLayout(made.row);
    line->setContentsMargins(rowInset, kRowPadding, rowInset, kRowPadding);
    line->setSpacing(itemSpacing);
    auto* title = new QLabel(label, made.row);
    title->setFixedWidth(labelWidth);
    title->setAlignment(Qt::AlignRight | Qt::AlignTop);
    title->setContentsMargins(0, kLabelDrop, 0, 0);
    title->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(title, 0, Qt::AlignTop);
    made.field = new RecipientTokenField(m_state, field, placeholder, made.row);
    line->addWidget(made.field, 1, Qt::AlignTop);
    if (field == RecipientField::to) {
        m_switch = new QPushButton(made.row);
        m_switch->setFlat(true);
        m_switch->setCursor(Qt::PointingHandCursor);
        m_switch->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding-top: 3px; }"));
        QFont caption = m_switch->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.9);
        m_switch->setFont(caption);
        line->addWidget(m_switch, 0, Qt::AlignTop);
    }
    made.strip = new RecipientSuggestionStrip(this);
    connect(made.field, &RecipientTokenField::focusChanged, this, [this, field](bool focused) {
        // Focus loss is ignored on purpose: the field focused last stays recorded, so its
        // suggestions do not vanish when focus moves to something other than a recipient row.
        if (focused) m_state.setFocusedRecipientField(field);
    });
    connect(made.strip, &RecipientSuggestionStrip::chosen, this,
            [this, field](const EmailAddress& contact) { applyAutocompleteContact(contact, field); });
    return made;
}

const RecipientRows::Row& RecipientRows::row(RecipientField field) const {
    switch (field) {
    case RecipientField::cc: return m_cc;
    case RecipientField::bcc: return m_bcc;
    case RecipientField::to: break;
    }
    return m_to;
}

RecipientTokenField* RecipientRows::field(RecipientField field) const { return row(field).field; }
RecipientSuggestionStrip* RecipientRows::suggestions(RecipientField field) const { return row(field).strip; }

const std::vector<EmailAddress>& RecipientRows::candidates() const { return m_workspace.recentContacts(); }

// Gives an empty list for any row but the one focused last, so at most one strip has chips at a
// time.
std::vector<EmailAddress> RecipientRows::autocompleteSuggestions(RecipientField field, const QString& rawText) const {
    if (m_state.focusedRecipientField() != field) return {};
    return RecipientTokenHelper::autocompleteSuggestions(candidates(), rawText);
}

void RecipientRows::applyAutocompleteContact(const EmailAddress& contact, RecipientField field) {
    m_state.setRecipientText(field, RecipientTokenHelper::applyAutocompleteContact(m_state.recipientText(field), contact));
}

void RecipientRows::refresh() {
    const bool shown = m_state.showCcBcc();
    for (const Row* each : {&m_cc, &m_bcc}) {
        // Safe to dereference because Cc and Bcc are both made with a divider; To has none and is
        // not in this loop.
        each->divider->setVisible(shown);
        each->row->setVisible(shown);
    }
    m_switch->setText(L10n::shared().t(shown ? QStringLiteral("隐藏抄送") : QStringLiteral("抄送 / 密送")));
    for (RecipientField each : {RecipientField::to, RecipientField::cc, RecipientField::bcc}) {
        // The strips are siblings of the row widgets, so hiding a row does not hide its strip. A
        // hidden Cc or Bcc is handed an empty list instead, even if it was focused last.
        const bool rowShown = each == RecipientField::to || shown;
        row(each).strip->show(rowShown ? autocompleteSuggestions(each, m_state.recipientText(each))
                                       : std::vector<EmailAddress>{});
    }
}

} // namespace tessary
