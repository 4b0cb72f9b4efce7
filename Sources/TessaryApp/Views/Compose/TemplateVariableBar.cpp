/*
 * Builds two rows that edit the shared ComposeSheetState. Typing goes into the state through its
 * setters, and the state's changed signal brings its values back into the widgets, so the state is
 * the one source of truth. TemplateVariableBar keeps one chip per placeholder name and hands the
 * filling itself to ComposeSheetEdits, together with the rich body fetched at that moment. Both
 * rows hold the state by reference, so it has to outlive them.
 */
#include "Views/Compose/TemplateVariableBar.h"

#include "Localization/L10n.h"
#include "Views/Compose/ComposeFormParts.h"
#include "Views/DesignSystem/BlankText.h"
#include "Views/DesignSystem/ChipStrip.h"
#include "Views/DesignSystem/SystemSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessary {
namespace {

using composeform::itemSpacing;
using composeform::labelWidth;
using composeform::rowInset;
constexpr int kRowPadding = 8;
constexpr int kInputWidth = 120;
constexpr int kChipSpacing = 8;
const QColor kOrange(255, 149, 0);

bool isBlank(const QString& text) { return trimmedBlank(text).isEmpty(); }

QString headerText(qsizetype count) {
    const QString n = QString::number(count);
    return L10n::shared().t(QStringLiteral("待填模板变量（%1 项，填写一次同步替换主题与正文）"), n);
}

// Both looks share the fill and the 1px border width and differ only in border opacity, so a
// highlight moves nothing. The object name in the selector keeps the frame's style off the label,
// input and button inside.
QString chipStyle(bool highlighted) {
    return highlighted ? QStringLiteral("QFrame#templateVariableChip { background: rgba(255, 149, 0, 0.08);"
                                        " border: 1px solid rgb(255, 149, 0); border-radius: 6px; }")
                       : QStringLiteral("QFrame#templateVariableChip { background: rgba(255, 149, 0, 0.08);"
                                        " border: 1px solid rgba(255, 149, 0, 0.24); border-radius: 6px; }");
}

} // namespace

ComposeSubjectRow::ComposeSubjectRow(ComposeSheetState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(rowInset, kRowPadding, rowInset, kRowPadding);
    line->setSpacing(itemSpacing);
    auto* label = new QLabel(L10n::shared().t(QStringLiteral("主题")), this);
    label->setFixedWidth(labelWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(label);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(L10n::shared().t(QStringLiteral("输入邮件主题")));
    QFont semibold = m_field->font();
    semibold.setPointSize(14);
    semibold.setWeight(QFont::DemiBold);
    m_field->setFont(semibold);
    line->addWidget(m_field, 1);
    m_field->setText(m_state.subject());
    // textEdited fires for typing only, not for setText, so the write-back below does not loop
    // into the state.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setSubject(text); });
    connect(&m_state, &ComposeSheetState::changed, this, [this] {
        // setText moves the cursor to the end, so the field is left alone when it already holds
        // the state's text, as it does after the user's own keystroke.
        if (m_field->text() != m_state.subject()) m_field->setText(m_state.subject());
    });
}

TemplateVariableBar::TemplateVariableBar(ComposeSheetState& state, RichBodySource richBody, QWidget* parent)
    : QFrame(parent), m_state(state), m_richBody(std::move(richBody)) {
    setObjectName(QStringLiteral("templateVariableBar"));
    setStyleSheet(QStringLiteral("QFrame#templateVariableBar { background: rgba(255, 149, 0, 0.05); }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(rowInset, kRowPadding, rowInset, kRowPadding);

    auto* top = new QHBoxLayout;
    auto* wand = new QLabel(this);
    wand->setPixmap(SystemSymbol::icon("wand.and.stars", kOrange, 12).pixmap(12, 12));
    top->addWidget(wand);
    m_header = new QLabel(this);
    m_header->setStyleSheet(QStringLiteral("color: rgb(255, 149, 0); font-weight: 600;"));
    top->addWidget(m_header);
    top->addStretch();
    m_applyAll = new QPushButton(L10n::shared().t(QStringLiteral("全部应用")), this);
    m_applyAll->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255, 149, 0); color: white;"
                                             " border-radius: 4px; padding: 2px 10px; }"
                                             " QPushButton:disabled { background: rgba(255, 149, 0, 0.4); }"));
    connect(m_applyAll, &QPushButton::clicked, this, &TemplateVariableBar::applyAllTemplateVariableInputs);
    top->addWidget(m_applyAll);
    column->addLayout(top);

    const ChipStrip strip = makeChipStrip(this, kChipSpacing);
    QScrollArea* scroll = strip.area;
    m_chipLine = strip.line;
    // A temporary line edit supplies the style's input height; of the 12 extra pixels, 6 go to the
    // chip's margins of 3 above and 3 below.
    scroll->setFixedHeight(QLineEdit().sizeHint().height() + 12);
    column->addWidget(scroll);

    connect(&m_state, &ComposeSheetState::changed, this, &TemplateVariableBar::refresh);
    refresh();
}

// Asked anew for each edit, so the edit works on the body as it is then; without a source a
// default RichBody stands in.
ComposeSheetEdits::RichBody TemplateVariableBar::richBody() const {
    return m_richBody ? m_richBody() : ComposeSheetEdits::RichBody{};
}

// The result points into m_chips and is valid only until refresh next rebuilds that vector; null
// when no chip has the name.
const TemplateVariableBar::Chip* TemplateVariableBar::chipFor(const QString& name) const {
    for (const auto& [each, chip] : m_chips)
        if (each == name) return &chip;
    return nullptr;
}

QLineEdit* TemplateVariableBar::input(const QString& name) const {
    const Chip* chip = chipFor(name);
    return chip ? chip->input : nullptr;
}
QPushButton* TemplateVariableBar::fillButton(const QString& name) const {
    const Chip* chip = chipFor(name);
    return chip ? chip->fill : nullptr;
}
QFrame* TemplateVariableBar::chip(const QString& name) const {
    const Chip* found = chipFor(name);
    return found ? found->frame : nullptr;
}

void TemplateVariableBar::applySingleTemplateVariable(const QString& name) {
    ComposeSheetEdits::applySingleTemplateVariable(m_state, richBody(), name);
}

void TemplateVariableBar::applyAllTemplateVariableInputs() {
    ComposeSheetEdits::applyAllTemplateVariableInputs(m_state, richBody());
}

// Works in two passes: the chips are rebuilt if the list of names differs, then values, buttons
// and highlight are brought in line on each call, whether or not there was a rebuild.
void TemplateVariableBar::refresh() {
    const QStringList names = ComposeSheetEdits::placeholders(m_state);
    const ComposeSheetState::TemplateVariableInputs& inputs = m_state.templateVariableInputs();
    if (names != m_names) {
        // Rebuilt only when the list changes, so an input keeps its focus while it is typed in.
        for (auto& [name, chip] : m_chips) {
            // refresh can run inside a signal sent by this chip's own input or button, so deletion
            // waits for the event loop; hiding takes the old chip off screen at once.
            chip.frame->hide();
            chip.frame->deleteLater();
        }
        m_chips.clear();
        const L10n& l10n = L10n::shared();
        for (const QString& name : names) {
            Chip made;
            made.frame = new QFrame(m_chipLine->parentWidget());
            made.frame->setObjectName(QStringLiteral("templateVariableChip"));
            auto* line = new QHBoxLayout(made.frame);
            line->setContentsMargins(6, 3, 6, 3);
            auto* placeholder = new QLabel(QStringLiteral("{{") + name + QStringLiteral("}}"), made.frame);
            // The name comes from the message, and with automatic format detection a label could
            // render tags in it as rich text.
            placeholder->setTextFormat(Qt::PlainText);
            placeholder->setStyleSheet(QStringLiteral("color: rgb(255, 149, 0); font-family: monospace; font-weight: 600;"));
            line->addWidget(placeholder);
            made.input = new QLineEdit(made.frame);
            made.input->setFixedWidth(kInputWidth);
            made.input->setPlaceholderText(l10n.t(QStringLiteral("输入%1"), name));
            line->addWidget(made.input);
            made.fill = new QPushButton(l10n.t(QStringLiteral("填入")), made.frame);
            line->addWidget(made.fill);
            connect(made.input, &QLineEdit::textEdited, this, [this, name](const QString& text) {
                // The whole map is copied, changed and set back, so the other inputs keep their
                // values.
                ComposeSheetState::TemplateVariableInputs next = m_state.templateVariableInputs();
                next.insert(name, text);
                m_state.setTemplateVariableInputs(std::move(next));
            });
            connect(made.input, &QLineEdit::returnPressed, this, [this, name] { applySingleTemplateVariable(name); });
            connect(made.fill, &QPushButton::clicked, this, [this, name] { applySingleTemplateVariable(name); });
            // The index counts the new chips only: the first goes to 0, the second to 1, ahead of
            // old chips still awaiting deletion and of whatever else the line holds.
            m_chipLine->insertWidget(static_cast<int>(m_chips.size()), made.frame);
            m_chips.emplace_back(name, made);
        }
        m_names = names;
    }
    bool anyFilled = false;
    for (const auto& [name, chip] : m_chips) {
        const QString value = inputs.value(name);
        // Skipping equal text keeps the cursor in place while this input is being typed in.
        if (chip.input->text() != value) chip.input->setText(value);
        chip.fill->setEnabled(!isBlank(value));
        anyFilled = anyFilled || !isBlank(value);
        chip.frame->setStyleSheet(chipStyle(m_state.highlightedTemplateVar() == name));
    }
    m_applyAll->setEnabled(anyFilled);
    m_header->setText(headerText(names.size()));
    // Without a parent yet, showing would make the bar a window of its own.
    if (parentWidget())
        setVisible(!names.isEmpty());
    else if (names.isEmpty())
        hide();
    // Signals only a change between no names and some: going from two placeholders to one stays
    // silent.
    if (names.isEmpty() != m_wasEmpty) {
        m_wasEmpty = names.isEmpty();
        emit presenceChanged(!m_wasEmpty);
    }
}

} // namespace tessary
