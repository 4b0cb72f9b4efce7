/*
 * Collects a search query and turns typing, stepping and closing into changes of the context's
 * ReaderViewState; no searching happens here. User input flows out through updateState(), and
 * refreshed() flows back into refresh(), which brings the field and the step buttons in line with
 * the state. Because the state holds the query, a change made elsewhere, such as a reset, reaches
 * the field the same way. The context is held by reference and must outlive the bar.
 */
#include "Views/Reader/ReaderFindBar.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderBarTexts.h"
#include "Views/Reader/ReaderContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

namespace tessary {
namespace {

namespace T = ReaderBarTexts;

constexpr int kSpacing = 8;
constexpr qreal kIconSize = 11.5;
constexpr qreal kFieldTextSize = 12.5;
constexpr qreal kStepSymbolSize = 10.5;

// Only spaces and tabs count as empty here; Return is not guarded this way.
bool isBlankQuery(const QString& text) {
    // An empty string falls through the loop and counts as blank, so the step buttons start
    // disabled.
    for (QChar c : text)
        if (c != u' ' && c != u'\t') return false;
    return true;
}

} // namespace

ReaderFindBar::ReaderFindBar(ReaderContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);

    auto* icon = new QLabel(this);
    icon->setFixedSize(16, 16);
    icon->setPixmap(SystemSymbol::icon("magnifyingglass", secondaryLabel(palette()), 16).pixmap(16, 16));
    row->addWidget(icon);

    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setFont(systemFont(kFieldTextSize));
    m_field->setPlaceholderText(T::findPlaceholder());
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    row->addWidget(m_field, 1);

    auto stepButton = [this](const char* symbol, const QString& help) {
        ShapeButton::Look look = ButtonLooks::bordered(false, false, symbol);
        look.symbolSize = kStepSymbolSize;
        auto* button = new ShapeButton(QString(), look, this);
        button->setToolTip(help);
        button->setAccessibleName(help);
        return button;
    };
    m_previous = stepButton("chevron.up", T::previousMatchHelp());
    m_next = stepButton("chevron.down", T::nextMatchHelp());
    row->addWidget(m_previous);
    row->addWidget(m_next);

    ShapeButton::Look closeLook;
    closeLook.symbol = "xmark";
    closeLook.symbolSize = kStepSymbolSize;
    closeLook.font = systemFont(kStepSymbolSize, QFont::Bold);
    closeLook.color = [](const QPalette& pal) { return secondaryLabel(pal); };
    m_close = new ShapeButton(QString(), closeLook, this);
    row->addWidget(m_close);

    // The shortcut fires while the focus is in the bar or one of its children, so Escape pressed
    // elsewhere in the window does not close the bar.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);

    // textEdited reports typing but not setText(), so refresh() can write to the field without
    // starting another state change. The buttons are updated here as well because the refresh
    // comes a turn later.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_context.updateState([&text](ReaderViewState& s) { s.inEmailFindText = text; });
        const bool enabled = !isBlankQuery(text);
        m_previous->setEnabled(enabled);
        m_next->setEnabled(enabled);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { requestSearch(false); });
    connect(m_previous, &QAbstractButton::clicked, this, [this] { requestSearch(true); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { requestSearch(false); });
    connect(m_close, &QAbstractButton::clicked, this, &ReaderFindBar::close);
    connect(escape, &QShortcut::activated, this, &ReaderFindBar::close);
    connect(&context, &ReaderContext::refreshed, this, &ReaderFindBar::refresh);
    connect(&context, &ReaderContext::findFieldFocusRequested, this, [this] { m_field->setFocus(Qt::ShortcutFocusReason); });
    refresh();
}

void ReaderFindBar::refresh() {
    const QString& text = m_context.state().inEmailFindText;
    // setText() moves the cursor to the end and drops the undo history, so the field is left alone
    // when it already shows the state's text.
    if (m_field->text() != text) m_field->setText(text);
    const bool enabled = !isBlankQuery(text);
    m_previous->setEnabled(enabled);
    m_next->setEnabled(enabled);
}

// Direction and query are stored in the same change as the counter, so one refresh delivers them
// together.
void ReaderFindBar::requestSearch(bool backwards) {
    // The field's latest text goes with the request, even before the next refresh.
    const QString text = m_field->text();
    m_context.updateState([&](ReaderViewState& s) {
        s.inEmailFindText = text;
        s.inEmailFindBackwards = backwards;
        // Raising the counter makes a repeated search a real change even when text and direction
        // are the same; without it, pressing Return twice would not refresh a second time.
        ++s.inEmailFindTrigger;
    });
}

void ReaderFindBar::close() {
    // Clearing the text with the flag means the bar comes back empty; the field itself is emptied
    // by the refresh that follows.
    m_context.updateState([](ReaderViewState& s) {
        s.showingInEmailFind = false;
        s.inEmailFindText.clear();
    });
}

} // namespace tessary
