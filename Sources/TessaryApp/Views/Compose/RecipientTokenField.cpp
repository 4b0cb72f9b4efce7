/*
 * Shows one recipient row as chips followed by an entry line, with the raw text in the compose
 * state as the source of both. Typing, Return, focus loss and chip removal each compute a new raw
 * text with the token helper and store it through setRawText. refresh then splits that text again
 * and updates the chips and the line, and it also runs when the state reports a recipient change
 * from elsewhere. The input has to stay the last item in the flow layout, because that item gets
 * the rest of its row.
 */
#include "Views/Compose/RecipientTokenField.h"

#include "Localization/L10n.h"
#include "Views/Compose/RecipientFlowLayout.h"
#include "Views/Compose/RecipientTokenHelper.h"
#include "Views/DesignSystem/BlankText.h"
#include "Views/DesignSystem/SystemSymbol.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace tessary {
namespace {

constexpr int kInputMinimumWidth = 140;
constexpr int kChipHeight = 22;
constexpr int kChipPaddingH = 8;
constexpr int kFlowSpacing = 5;
constexpr int kSymbolSide = 10;
const QColor kInvalidRed(220, 38, 38);

// Qt style sheets write the namespace separator "::" as "--", so this selector matches
// tessary::RecipientTokenChip.
const char* const kValidChipStyle =
    "tessary--RecipientTokenChip { border: 1px solid palette(highlight); border-radius: 10px;"
    " background: rgba(10, 132, 255, 0.12); }";
const char* const kInvalidChipStyle =
    "tessary--RecipientTokenChip { border: 1px solid rgba(220, 38, 38, 0.7); border-radius: 10px;"
    " background: rgba(220, 38, 38, 0.10); } QLabel, QToolButton { color: rgb(220, 38, 38); }";

} // namespace

// Validity is checked once, here, and decides the style, warning icon, tint and tooltip. A chip's
// token does not change afterwards; a changed token list gets new chips.
RecipientTokenChip::RecipientTokenChip(const QString& token, QWidget* parent)
    : QFrame(parent), m_token(token), m_valid(RecipientTokenHelper::isValidEmail(token)) {
    setObjectName(QStringLiteral("recipientTokenChip"));
    setFixedHeight(kChipHeight);
    setStyleSheet(QString::fromLatin1(m_valid ? kValidChipStyle : kInvalidChipStyle));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kChipPaddingH, 0, 4, 0);
    row->setSpacing(4);
    const QColor tint = m_valid ? palette().color(QPalette::Text) : kInvalidRed;
    if (!m_valid) {
        auto* warning = new QLabel(this);
        warning->setPixmap(SystemSymbol::icon("exclamationmark.triangle.fill", kInvalidRed, kSymbolSide).pixmap(kSymbolSide, kSymbolSide));
        row->addWidget(warning);
    }
    auto* text = new QLabel(token, this);
    QFont medium = text->font();
    medium.setWeight(QFont::Medium);
    text->setFont(medium);
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text);
    m_remove = new QToolButton(this);
    m_remove->setIcon(SystemSymbol::icon("xmark", tint, kSymbolSide));
    m_remove->setAutoRaise(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_remove);
    setToolTip(m_valid ? token : L10n::shared().t(QStringLiteral("邮箱格式有误，请点击 × 删除后重新输入")));
    connect(m_remove, &QToolButton::clicked, this, &RecipientTokenChip::removeRequested);
}

// The width is constant rather than dependent on the text, so typing does not make the line jump
// to another row.
QSize RecipientDraftLine::sizeHint() const {
    return {kInputMinimumWidth, QLineEdit::sizeHint().height()};
}

void RecipientDraftLine::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    emit focusChanged(true);
}

void RecipientDraftLine::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit focusChanged(false);
}

RecipientTokenField::RecipientTokenField(ComposeSheetState& state, RecipientField field, QString placeholder,
                                         QWidget* parent)
    : QWidget(parent), m_state(state), m_field(field), m_placeholder(std::move(placeholder)) {
    setCursor(Qt::IBeamCursor);
    m_flow = new RecipientFlowLayout(this, kFlowSpacing, kFlowSpacing);
    m_input = new RecipientDraftLine(this);
    m_input->setFrame(false);
    m_input->setMinimumWidth(kInputMinimumWidth);
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_flow->addWidget(m_input);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the parent layout ask for a height per width, which the wrapping rows need in order to
    // grow.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // textEdited reports user edits and not setText, so the setText in refresh does not loop back
    // into this handler.
    connect(m_input, &QLineEdit::textEdited, this,
            [this](const QString& value) { setRawText(RecipientTokenHelper::writeDraft(rawText(), value)); });
    connect(m_input, &QLineEdit::returnPressed, this, &RecipientTokenField::commitDraftToken);
    connect(m_input, &RecipientDraftLine::focusChanged, this, [this](bool focused) {
        emit focusChanged(focused);
        // After the focus change has settled: the commit rebuilds chips, which must not happen
        // while the focus is being handed over.
        if (!focused) QMetaObject::invokeMethod(this, &RecipientTokenField::commitDraftToken, Qt::QueuedConnection);
    });
    connect(&m_state, &ComposeSheetState::recipientsChanged, this, &RecipientTokenField::refresh);
    refresh();
}

void RecipientTokenField::removeToken(qsizetype index) {
    setRawText(RecipientTokenHelper::removeToken(rawText(), index));
}

void RecipientTokenField::commitDraftToken() { setRawText(RecipientTokenHelper::commitDraft(rawText())); }

// Refreshes directly as well as through the state's signal. If both happen, the second pass finds
// the same tokens and rebuilds nothing.
void RecipientTokenField::setRawText(const QString& text) {
    m_state.setRecipientText(m_field, text);
    refresh();
}

int RecipientTokenField::heightForWidth(int width) const { return m_flow->heightForWidth(width); }

void RecipientTokenField::mousePressEvent(QMouseEvent* event) {
    m_input->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void RecipientTokenField::refresh() {
    const RecipientTokenHelper::Split parts = RecipientTokenHelper::split(rawText());
    // Chips are rebuilt when the tokens differ, not on each keystroke in the draft.
    if (parts.committed != m_shownTokens) {
        for (RecipientTokenChip* chip : m_chips) {
            m_flow->removeWidget(chip);
            chip->hide();
            // Deletion is deferred because a chip's remove button leads here while that chip is
            // still emitting its signal: removeRequested, removeToken, setRawText, refresh.
            chip->deleteLater();
        }
        m_chips.clear();
        // Taken out and added again after the new chips so that it stays last. The widget itself
        // survives, with its text.
        m_flow->removeWidget(m_input);
        for (qsizetype i = 0; i < parts.committed.size(); ++i) {
            auto* chip = new RecipientTokenChip(parts.committed.at(i), this);
            // The captured index stays right because a change to the token list replaces all chips
            // together.
            connect(chip, &RecipientTokenChip::removeRequested, this, [this, i] { removeToken(i); });
            m_flow->addWidget(chip);
            m_chips.append(chip);
        }
        m_flow->addWidget(m_input);
        m_shownTokens = parts.committed;
        updateGeometry();
    }
    m_input->setPlaceholderText(parts.committed.isEmpty() ? m_placeholder : L10n::shared().t(QStringLiteral("继续添加…")));
    // A blank the grammar trims off the end of the entry stays in the line while typing, so a
    // name with spaces can be typed after a finished token.
    const bool keepsTypedBlank =
        !parts.committed.isEmpty() && trimmedSpaces(m_input->text()) == parts.draft;
    if (!keepsTypedBlank && m_input->text() != parts.draft) m_input->setText(parts.draft);
}

} // namespace tessary
