/*
 * Builds the compose window's formatting toolbar and keeps it in step with ComposeSheetState. A
 * change of state calls rebuild, which replaces the controls only when the editor mode has changed
 * and otherwise just refreshes the preview toggle. Rich controls act on the editor's controller,
 * looked up at the click; Markdown controls append a snippet to the body text in the state. The
 * link popover is made on first use, keeps its input in the state and outlives the rebuilds.
 */
#include "Views/Compose/ComposeFormatToolbar.h"

#include "Localization/L10n.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/Compose/ComposeSheetState.h"
#include "Views/Compose/RichTextComposeEditor.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr QSize buttonSize(24, 22);
constexpr int symbolPixelSize = 12;
constexpr int rowSpacing = 4;
constexpr int rowInsetHorizontal = 16;
constexpr int rowInsetVertical = 6;
constexpr int separatorHeight = 14;
constexpr int linkFieldWidth = 240;
const QString linkSnippetAddress = QStringLiteral("https://example.com");

QString localized(const QString& key) { return L10n::shared().t(key); }

// Trimming as the link popover does it: spaces and tabs, not line breaks.
QString trimmedSpacesAndTabs(const QString& text) {
    // The two ends move inwards until they meet a character to keep: a space, a tab, "Docs" and a
    // space give start 2 and end 6, so "Docs" is left. Text of blanks alone ends with start equal
    // to end, which gives an empty string.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t'))) ++start;
    while (end > start && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t'))) --end;
    return text.mid(start, end - start);
}

// Strict mode rejects malformed text that the tolerant mode would try to repair. Only the form is
// checked, not whether the address leads anywhere.
bool parsesAsURL(const QString& text) { return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid(); }

} // namespace

// The snippet goes to the end of the body, wherever the cursor stands, and its sample words follow
// `language`.
QString appendingMarkdownSnippet(const QString& body, MarkdownSnippet snippet, ResolvedLanguage language) {
    QString text;
    bool newLine = false;
    switch (snippet) {
    case MarkdownSnippet::bold:
        text = L10n::textIn(language, QStringLiteral("**加粗内容**"));
        break;
    case MarkdownSnippet::italic:
        text = L10n::textIn(language, QStringLiteral("*斜体内容*"));
        break;
    case MarkdownSnippet::inlineCode:
        text = L10n::textIn(language, QStringLiteral("`代码`"));
        break;
    case MarkdownSnippet::listItem:
        text = L10n::textIn(language, QStringLiteral("- 列表项"));
        newLine = true;
        break;
    case MarkdownSnippet::quote:
        text = L10n::textIn(language, QStringLiteral("> 引用内容"));
        newLine = true;
        break;
    case MarkdownSnippet::link:
        text = QStringLiteral("[") + L10n::textIn(language, QStringLiteral("链接文字")) +
               QStringLiteral("](") + linkSnippetAddress + QStringLiteral(")");
        break;
    }
    // List items and quotes count as such only at the start of a line. "Hi" gets a line break
    // before "- ", while "Hi\n" and an empty body already stand at a line start and get none.
    if (newLine && !body.isEmpty() && !body.endsWith(QLatin1Char('\n'))) text.prepend(QLatin1Char('\n'));
    return body + text;
}

ComposeFormatButton::ComposeFormatButton(const QString& icon, const QString& helpText, std::function<void()> action,
                                         QWidget* parent)
    : QToolButton(parent), m_icon(icon) {
    setAutoRaise(true);
    setFixedSize(buttonSize);
    setIconSize(QSize(symbolPixelSize, symbolPixelSize));
    // The UTF-8 bytes stay in a local because the string view passed below only points into them.
    const QByteArray name = icon.toUtf8();
    setIcon(SystemSymbol::icon(std::string_view(name.constData(), size_t(name.size())), secondaryLabel(palette()),
                               symbolPixelSize));
    setToolTip(helpText);
    // The button takes no keyboard focus, so a click leaves it in the editor, together with the
    // selection that the action works on.
    setFocusPolicy(Qt::NoFocus);
    // The hover colour is resolved into the style sheet as text here, so it stays that of the
    // palette at construction.
    setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 5px; background: transparent; }"
                                 "QToolButton:hover { background: %1; }")
                      .arg(VelinTheme::hoverFill.resolve(palette()).name(QColor::HexArgb)));
    // The action is called without a test, so it must not be empty; buttons that work through a
    // menu or the popover pass one that does nothing.
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
}

// The toolbar listens to `state` for as long as it lives and calls into it from its controls, so
// the state must outlive it. `pickInlineImage` may be empty: its button then does nothing.
ComposeFormatToolbar::ComposeFormatToolbar(ComposeSheetState& state, PreferencesArea& preferences,
                                           std::function<void()> pickInlineImage, QWidget* parent)
    : QWidget(parent), m_state(state), m_preferences(preferences), m_pickInlineImage(std::move(pickInlineImage)) {
    setObjectName(QStringLiteral("composeFormatToolbar"));
    QPalette background = palette();
    background.setColor(QPalette::Window, VelinTheme::windowCanvas.resolve(palette()));
    setPalette(background);
    // A plain child widget does not paint its own Window colour unless this is set.
    setAutoFillBackground(true);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(rowInsetHorizontal, rowInsetVertical, rowInsetHorizontal, rowInsetVertical);
    m_row->setSpacing(rowSpacing);
    connect(&m_state, &ComposeSheetState::changed, this, &ComposeFormatToolbar::rebuild);
    // The first build is made by hand, since the signal reports only later changes.
    rebuild();
}

// Finds a button by the key of its tooltip, translated in the same way as when the button was
// made. Only the present group is searched, so buttons of the previous mode that still await
// deletion are not found, nor are the preview toggle and the mode switch, which stand outside the
// group. A key of the other mode gives null.
QToolButton* ComposeFormatToolbar::control(const QString& tooltipKey) const {
    if (!m_group) return nullptr;
    for (auto* button : m_group->findChildren<QToolButton*>())
        if (button->toolTip() == localized(tooltipKey)) return button;
    return nullptr;
}

void ComposeFormatToolbar::rebuild() {
    const bool rich = m_state.useRichTextEditor();
    // The usual way through: `changed` also fires for edits that do not concern the toolbar, and
    // making the buttons anew each time would be wasteful and would close an open menu.
    if (m_built && rich == m_builtRich) {
        // Only the labels that follow the state.
        if (m_previewToggle && m_previewToggle->property("previewing") != QVariant(m_state.showingMarkdownPreview())) {
            // The last state shown is kept as a property on the toggle itself. A new toggle has no
            // such property, which differs from both true and false, so its first pass always sets
            // text and icon.
            m_previewToggle->setProperty("previewing", m_state.showingMarkdownPreview());
            const bool previewing = m_state.showingMarkdownPreview();
            m_previewToggle->setText(localized(previewing ? QStringLiteral("返回编辑") : QStringLiteral("排版预览")));
            m_previewToggle->setIcon(SystemSymbol::icon(previewing ? "pencil" : "eye", secondaryLabel(palette()), 11));
        }
        return;
    }
    m_built = true;
    m_builtRich = rich;
    // takeAt gives up the layout item but not its widget, so each needs its own deletion. The
    // widgets go by deleteLater because a click on the mode switch can lead here through
    // switchMode, and deleting the button while it is still emitting `clicked` would crash.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // Rich mode makes no toggle, and the refresh above tests this pointer; left as it was, it
    // would point at the widget being deleted.
    m_previewToggle = nullptr;
    // The formatting buttons get a parent of their own, which lets control() search just them; the
    // add functions below put their widgets into its layout, so it must exist before they run.
    m_group = new QWidget;
    auto* group = new QHBoxLayout(m_group);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(rowSpacing);
    m_row->addWidget(m_group);
    if (rich)
        buildRichControls();
    else
        buildMarkdownControls();
    m_row->addStretch(1);
    if (!rich) {
        m_previewToggle = new QPushButton;
        m_previewToggle->setObjectName(QStringLiteral("composePreviewToggle"));
        m_previewToggle->setFont(systemFont(11, QFont::Medium));
        // Only the state is flipped; the label follows when the state reports the change and
        // rebuild runs.
        connect(m_previewToggle, &QPushButton::clicked, this,
                [this] { m_state.setShowingMarkdownPreview(!m_state.showingMarkdownPreview()); });
        m_row->addWidget(m_previewToggle);
    }
    m_modeSwitch = new QPushButton;
    m_modeSwitch->setObjectName(QStringLiteral("composeModeSwitch"));
    m_modeSwitch->setFont(systemFont(10.5, QFont::DemiBold));
    m_modeSwitch->setText(rich ? localized(QStringLiteral("富文本")) : QStringLiteral("Markdown"));
    m_modeSwitch->setIcon(SystemSymbol::icon(rich ? "textformat" : "chevron.left.forwardslash.chevron.right",
                                             secondaryLabel(palette()), 11));
    m_modeSwitch->setToolTip(localized(rich ? QStringLiteral("当前为所见即所得富文本模式（点击切换 Markdown）")
                                     : QStringLiteral("当前为 Markdown 模式（点击切换所见即所得富文本）")));
    connect(m_modeSwitch, &QPushButton::clicked, this, &ComposeFormatToolbar::switchMode);
    m_row->addWidget(m_modeSwitch);
    m_built = true;
    // This inner call cannot recurse further: the built mode now equals the state's mode, so it
    // takes the short way at the top. In rich mode there is no toggle and it does nothing.
    rebuild(); // the preview toggle's label
}

// Flips the mode for this window and stores the choice as a preference. The mode is set last, so
// whatever reacts to it finds the preview already off, and a return to Markdown starts in the
// editor rather than in the preview.
void ComposeFormatToolbar::switchMode() {
    const bool rich = !m_state.useRichTextEditor();
    m_preferences.setPreferRichTextCompose(rich);
    m_state.setShowingMarkdownPreview(false);
    m_state.setUseRichTextEditor(rich);
}

void ComposeFormatToolbar::addButton(const QString& icon, const QString& tooltipKey, std::function<void()> action) {
    // The button is made without a parent; adding it to the layout gives it to the group, so it
    // goes when the group goes.
    m_group->layout()->addWidget(new ComposeFormatButton(icon, localized(tooltipKey), std::move(action)));
}

void ComposeFormatToolbar::addMenu(const QString& icon, const QString& tooltipKey,
                                   const std::vector<std::pair<QString, std::function<void()>>>& items) {
    // The menu does the work, so the button's own action is empty; InstantPopup opens the menu on
    // the press.
    auto* button = new ComposeFormatButton(icon, localized(tooltipKey), [] {});
    button->setPopupMode(QToolButton::InstantPopup);
    // Appended to the button's own style, since setting it alone would lose the hover rule.
    // Without the indicator, the icon has the whole of the fixed button.
    button->setStyleSheet(button->styleSheet() + QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // setMenu does not take ownership, so the button is made the menu's parent and both are
    // deleted together.
    auto* menu = new QMenu(button);
    for (const auto& [key, action] : items) menu->addAction(localized(key), this, action);
    button->setMenu(menu);
    m_group->layout()->addWidget(button);
}

void ComposeFormatToolbar::addSeparator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(separatorHeight);
    line->setContentsMargins(2, 0, 2, 0);
    m_group->layout()->addWidget(line);
}

void ComposeFormatToolbar::buildRichControls() {
    // Wraps an operation so that the controller is fetched at the click and not when the toolbar
    // is built. The editor may come later or be replaced, and with no controller the click does
    // nothing.
    const auto on = [this](auto operation) {
        return [this, operation] {
            if (RichTextEditorController* controller = m_state.richController()) operation(*controller);
        };
    };
    std::vector<std::pair<QString, std::function<void()>>> sizes;
    // Each row pairs a label with the size it applies, so "大标题 (21pt)" calls setFontSize(21). The
    // label is also the translation key: changing the number in it means changing the translations
    // as well.
    for (const auto& [key, size] : std::initializer_list<std::pair<const char16_t*, qreal>>{
             {u"小号 (12pt)", 12}, {u"标准 (14pt)", 14}, {u"较大 (17pt)", 17}, {u"大标题 (21pt)", 21}})
        sizes.emplace_back(QString::fromUtf16(key), on([size](RichTextEditorController& c) { c.setFontSize(size); }));
    addMenu(QStringLiteral("textformat.size"), QStringLiteral("正文字号"), sizes);
    addButton(QStringLiteral("bold"), QStringLiteral("粗体 (⌘B)"), on([](RichTextEditorController& c) { c.toggleBold(); }));
    addButton(QStringLiteral("italic"), QStringLiteral("斜体 (⌘I)"), on([](RichTextEditorController& c) { c.toggleItalic(); }));
    addButton(QStringLiteral("underline"), QStringLiteral("下划线 (⌘U)"),
              on([](RichTextEditorController& c) { c.toggleUnderline(); }));
    addButton(QStringLiteral("strikethrough"), QStringLiteral("删除线"),
              on([](RichTextEditorController& c) { c.toggleStrikethrough(); }));
    addSeparator();
    std::vector<std::pair<QString, std::function<void()>>> colours;
    // The scheme is read once per build and the colours are captured by value, so a menu keeps the
    // shades of the palette it was built under until the mode next changes.
    const ColorScheme scheme = colorScheme(palette());
    // The invalid QColor() of the first entry stands for the default text colour, so it must reach
    // setTextColor as it is.
    for (const auto& [key, colour] : std::initializer_list<std::pair<const char16_t*, QColor>>{
             {u"默认文字色", QColor()},
             {u"强调红", QColor(0xe0, 0x3a, 0x3e)},
             {u"商务蓝", QColor(0x1f, 0x6f, 0xeb)},
             {u"森林绿", systemGreen(scheme)},
             {u"琥珀橙", systemOrange(scheme)},
             {u"典雅紫", QColor(0x8e, 0x4e, 0xc6)},
             {u"柔和灰", secondaryLabel(palette())}})
        colours.emplace_back(QString::fromUtf16(key),
                             on([colour](RichTextEditorController& c) { c.setTextColor(colour); }));
    addMenu(QStringLiteral("paintpalette"), QStringLiteral("文字颜色"), colours);
    std::vector<std::pair<QString, std::function<void()>>> highlights;
    // The optional tells removal from a colour: nullopt clears the highlight, while the others are
    // see-through tints, such as yellow at 0.35, that let the background show.
    for (const auto& [key, colour] : std::initializer_list<std::pair<const char16_t*, std::optional<QColor>>>{
             {u"清除高亮", std::nullopt},
             {u"荧光黄高亮", withOpacity(QColor(0xff, 0xd6, 0x0a), 0.35)},
             {u"浅绿高亮", withOpacity(systemGreen(scheme), 0.25)},
             {u"浅蓝高亮", withOpacity(QColor(0x1f, 0x6f, 0xeb), 0.20)},
             {u"浅粉高亮", withOpacity(QColor(0xff, 0x4f, 0x8b), 0.22)}})
        highlights.emplace_back(QString::fromUtf16(key),
                                on([colour](RichTextEditorController& c) { c.setHighlightColor(colour); }));
    addMenu(QStringLiteral("highlighter"), QStringLiteral("文字背景高亮"), highlights);
    addSeparator();
    // AlignAbsolute pins left and right to the physical side; without it Qt swaps the two in
    // right-to-left text. Centring has no side and needs no such flag.
    addButton(QStringLiteral("text.alignleft"), QStringLiteral("左对齐"),
              on([](RichTextEditorController& c) { c.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); }));
    addButton(QStringLiteral("text.aligncenter"), QStringLiteral("居中对齐"),
              on([](RichTextEditorController& c) { c.setAlignment(Qt::AlignHCenter); }));
    addButton(QStringLiteral("text.alignright"), QStringLiteral("右对齐"),
              on([](RichTextEditorController& c) { c.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); }));
    addButton(QStringLiteral("list.bullet"), QStringLiteral("项目符号列表"),
              on([](RichTextEditorController& c) { c.insertBulletList(); }));
    addSeparator();
    std::vector<std::pair<QString, std::function<void()>>> tables;
    // Rows come before columns, in the label as in the call: "2 × 3" becomes insertTable(2, 3).
    for (const auto& [key, rows, columns] : std::initializer_list<std::tuple<const char16_t*, int, int>>{
             {u"插入 2 × 3 表格", 2, 3}, {u"插入 3 × 3 表格", 3, 3}, {u"插入 4 × 4 表格", 4, 4}})
        tables.emplace_back(QString::fromUtf16(key),
                            on([rows, columns](RichTextEditorController& c) { c.insertTable(rows, columns); }));
    addMenu(QStringLiteral("tablecells"), QStringLiteral("在正文中插入表格"), tables);
    // Made by hand rather than with addButton, because the handler needs the button itself as the
    // anchor under which the popover opens.
    auto* link = new ComposeFormatButton(QStringLiteral("link"), localized(QStringLiteral("插入超链接")), [] {});
    connect(link, &QToolButton::clicked, this, [this, link] { openLinkPopover(link); });
    m_group->layout()->addWidget(link);
    addButton(QStringLiteral("photo.badge.plus"), QStringLiteral("正文内嵌图片（图文混排）"), [this] {
        if (m_pickInlineImage) m_pickInlineImage();
    });
}

void ComposeFormatToolbar::buildMarkdownControls() {
    // Body and language are both read at the click, so a snippet extends the text as it then
    // stands. The result replaces the whole body text in the state.
    const auto snippet = [this](MarkdownSnippet which) {
        return [this, which] {
            m_state.setBodyText(
                appendingMarkdownSnippet(m_state.bodyText(), which, L10n::shared().resolvedLanguage()));
        };
    };
    addButton(QStringLiteral("bold"), QStringLiteral("插入粗体 (**文本**)"), snippet(MarkdownSnippet::bold));
    addButton(QStringLiteral("italic"), QStringLiteral("插入斜体 (*文本*)"), snippet(MarkdownSnippet::italic));
    addButton(QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("插入行内代码 (`code`)"),
              snippet(MarkdownSnippet::inlineCode));
    addButton(QStringLiteral("list.bullet"), QStringLiteral("插入项目列表"), snippet(MarkdownSnippet::listItem));
    addButton(QStringLiteral("text.quote"), QStringLiteral("插入引用块"), snippet(MarkdownSnippet::quote));
    addButton(QStringLiteral("link"), QStringLiteral("插入超链接"), snippet(MarkdownSnippet::link));
}

void ComposeFormatToolbar::openLinkPopover(QWidget* anchor) {
    // Each opening starts afresh, so what was typed and cancelled last time does not come back.
    // The fields are filled from these values further down.
    m_state.setLinkTitleInput(QString());
    m_state.setLinkURLInput(QStringLiteral("https://"));
    // Built once and reused. Its parent is the toolbar and not the button group, so a rebuild does
    // not delete it; its texts stay in the language of the first opening.
    if (!m_linkPopover) {
        m_linkPopover = new QFrame(this, Qt::Popup);
        m_linkPopover->setObjectName(QStringLiteral("composeLinkPopover"));
        auto* column = new QVBoxLayout(m_linkPopover);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(9);
        auto* heading = new QLabel(localized(QStringLiteral("插入超链接")));
        heading->setFont(systemFont(12.5, QFont::DemiBold));
        column->addWidget(heading);
        m_linkTitle = new QLineEdit;
        m_linkTitle->setPlaceholderText(localized(QStringLiteral("显示文字（如：项目文档）")));
        m_linkURL = new QLineEdit;
        m_linkURL->setPlaceholderText(localized(QStringLiteral("链接地址（https://...）")));
        for (QLineEdit* field : {m_linkTitle, m_linkURL}) {
            field->setFixedWidth(linkFieldWidth);
            column->addWidget(field);
        }
        // textEdited reports typing only, not setText, so filling the fields on opening does not
        // write back into the state.
        connect(m_linkTitle, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_state.setLinkTitleInput(text);
            updateLinkInsertEnabled();
        });
        connect(m_linkURL, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_state.setLinkURLInput(text);
            updateLinkInsertEnabled();
        });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(localized(QStringLiteral("取消")));
        m_linkInsert = new QPushButton(localized(QStringLiteral("插入")));
        m_linkInsert->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(m_linkInsert);
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, m_linkPopover, &QWidget::hide);
        // The controller is looked up again here, as it may have gone while the popover was open;
        // the popover closes either way.
        connect(m_linkInsert, &QPushButton::clicked, this, [this] {
            if (RichTextEditorController* controller = m_state.richController())
                controller->insertLink(m_state.linkTitleInput(), m_state.linkURLInput());
            m_linkPopover->hide();
        });
        // Watching the popover's own Hide event catches each way of closing it, including a click
        // outside, which has no button to report it.
        m_linkPopover->installEventFilter(this);
    }
    m_linkTitle->setText(m_state.linkTitleInput());
    m_linkURL->setText(m_state.linkURLInput());
    // Typing alone triggers the check, so the values just filled in need a call of their own.
    updateLinkInsertEnabled();
    m_state.setShowingInsertLinkPopover(true);
    // The size has to be settled before the move, which uses the width to centre the popover under
    // the button. For a button 24 wide and a popover 268 wide the offset is 12 - 134 = -122, with
    // the top at the button's lower edge.
    m_linkPopover->adjustSize();
    m_linkPopover->move(anchor->mapToGlobal(QPoint(anchor->width() / 2 - m_linkPopover->width() / 2, anchor->height())));
    m_linkPopover->show();
    m_linkTitle->setFocus();
}

bool ComposeFormatToolbar::eventFilter(QObject* watched, QEvent* event) {
    // Cancel, insert and a click outside all close the popover.
    if (watched == m_linkPopover && event->type() == QEvent::Hide) m_state.setShowingInsertLinkPopover(false);
    // The event is only observed and goes on to its usual handling.
    return QWidget::eventFilter(watched, event);
}

void ComposeFormatToolbar::updateLinkInsertEnabled() {
    // The title must hold more than spaces and tabs, and the address must parse. Both are read
    // from the state, so the handlers above store the new text before they call this.
    m_linkInsert->setEnabled(!trimmedSpacesAndTabs(m_state.linkTitleInput()).isEmpty() &&
                             parsesAsURL(m_state.linkURLInput()));
}

} // namespace tessary
