/*
 * Builds and wires the template page's preview panel and editor form. Neither holds a private copy
 * of what the user types: the preview writes sample values through references into strings its
 * caller owns and then renders the message again, while the form writes each edit straight into
 * the caller's TemplateEditFields. Using, editing, deleting, saving and going back only leave as
 * signals, so nothing is stored or removed here. Both constructors create all their widgets first
 * and end with the update method that fills in the state-dependent texts, refresh() or
 * updateTitleAndSave().
 */
#include "Views/Workspace/TemplateManagerPanels.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Workspace/TemplateManagerControls.h"
#include "Views/Workspace/TemplatePreview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tessary {

namespace {

constexpr int kSampleRecipientWidth = 110;
constexpr int kSampleProjectWidth = 170;
constexpr int kCategoryWidth = 150;
constexpr int kSenderNameWidth = 220;
constexpr qreal kBodyLineSpacing = 5;
constexpr int kCardInset = 16;
constexpr int kBodyEditorInset = 10;

// An invalid `color`, which callers pass as {}, leaves the label on its inherited palette. A valid
// one is set for all colour groups at once, so the text looks the same in an inactive window.
QLabel* textLabel(const QString& text, QFont font, QColor color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    if (color.isValid()) {
        QPalette colors = label->palette();
        colors.setColor(QPalette::WindowText, color);
        label->setPalette(colors);
    }
    return label;
}

// `placeholder` is only the hint Qt shows while the field is empty; it never becomes part of the
// text that is read back.
QLineEdit* roundedField(const QString& text, const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    field->setPlaceholderText(placeholder);
    field->setFont(systemFont(13));
    return field;
}

// Plain text at 13.5 pt with 5 pt between lines.
void setSpacedPlainText(QPlainTextEdit* edit, const QString& text) {
    // The text has to go in before the block format, because setPlainText replaces the blocks that
    // carry the format. For the same reason both panels come through here each time they change
    // the body from code.
    edit->setPlainText(text);
    QTextCursor cursor(edit->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spaced;
    spaced.setLineHeight(kBodyLineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(spaced);
    // Merging the block format counts as a change to the document, so the modified flag is cleared
    // last.
    edit->document()->setModified(false);
}

// Shared by the read-only preview and the editor. Frame, widget and viewport backgrounds are all
// switched off so that the card surface behind the text supplies the fill.
QPlainTextEdit* bodyText(QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setFont(systemFont(13.5));
    edit->setFrameShape(QFrame::NoFrame);
    edit->viewport()->setAutoFillBackground(false);
    edit->setAutoFillBackground(false);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    return edit;
}

// The returned layout has no parent yet. The caller must add it to another layout, which then owns
// it; the label and field already belong to the parent they were created with.
QVBoxLayout* fieldStack(QLabel* label, QWidget* field) {
    auto* stack = new QVBoxLayout();
    stack->setSpacing(5);
    stack->addWidget(label);
    stack->addWidget(field);
    return stack;
}

} // namespace

// Designated initializers must follow the declaration order of TemplateEditFields, so a field
// moved or added there needs the same place here. The account id stays optional, while a missing
// sign-off name becomes an empty string, so the form cannot tell a missing name from an empty one.
TemplateEditFields TemplateEditFields::of(const MailTemplate& mailTemplate) {
    return {
        .name = QString::fromStdString(mailTemplate.name),
        .category = QString::fromStdString(mailTemplate.category),
        .subject = QString::fromStdString(mailTemplate.subject),
        .body = QString::fromStdString(mailTemplate.body),
        .defaultAccountId = mailTemplate.defaultAccountId,
        .defaultSenderName = QString::fromStdString(mailTemplate.defaultSenderName.value_or(std::string())),
    };
}

// Each string is both the caption of an insert button and the exact text appended to the body, so
// translating one for display would also change what ends up in templates. The list is built on
// the first call and lives until the program ends, which makes returning a reference valid.
const QStringList& templatePlaceholderButtons() {
    static const QStringList placeholders{QStringLiteral("{{日期}}"), QStringLiteral("{{发件人}}"),
                                          QStringLiteral("{{收件人}}"), QStringLiteral("{{项目名}}")};
    return placeholders;
}

// The accounts, the preferences and both sample strings are held by reference and must outlive the
// panel. `shown` and `accent` are moved into members, so the body has to read m_template and
// m_accent and not the emptied parameters.
TemplatePreviewPanel::TemplatePreviewPanel(const AccountsArea& accounts, const PreferencesArea& preferences,
                                           MailTemplate shown, QString& sampleRecipient, QString& sampleProject,
                                           std::function<QColor()> accent, QWidget* parent)
    : QWidget(parent), m_accounts(accounts), m_preferences(preferences), m_template(std::move(shown)), m_sampleRecipient(sampleRecipient),
      m_sampleProject(sampleProject), m_accent(std::move(accent)) {
    const QColor secondary = secondaryLabel(palette());
    const bool builtIn = m_template.isBuiltIn;
    // The badge takes the accent for a built-in template and orange for the user's own. It is
    // picked once, as the panel shows the same template for its whole life.
    const QColor tint = builtIn ? m_accent() : systemOrange(colorScheme(palette()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Header: name, mode badge and hint; the actions on the right.
    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    m_name = textLabel(QString::fromStdString(m_template.name), systemFont(17, QFont::Bold), {}, this);
    nameRow->addWidget(m_name);
    m_badge = new CapsuleTag(builtIn ? L10n::shared().t(QStringLiteral("内置模板 · 只读预览"))
                                     : L10n::shared().t(QStringLiteral("自定义 · 预览模式")),
                             systemFont(10.5, QFont::DemiBold), QMargins(8, 2, 8, 3), this);
    m_badge->setColors(tint, 0.12);
    nameRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    nameRow->addStretch();
    titles->addLayout(nameRow);
    auto* hint =
        textLabel(L10n::shared().t(QStringLiteral("先用示例变量核对发出效果，内置模板不会被意外改动或删除")),
                  systemFont(11.5), secondary, this);
    titles->addWidget(hint);
    header->addLayout(titles, 1);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    m_use =
        new TemplatePageButton(L10n::shared().t(QStringLiteral("用此模板写信")), "square.and.pencil",
                               TemplatePageButton::Look::prominent, TemplatePageButton::ControlSize::regular,
                               systemFont(12, QFont::DemiBold), this);
    // Both variants land in m_edit and emit the same editRequested signal, which carries no
    // argument. A receiver that has to tell a copy from a direct edit can look at
    // shownTemplate().isBuiltIn.
    m_edit = builtIn ? new TemplatePageButton(L10n::shared().t(QStringLiteral("编辑副本")), "doc.on.doc",
                                              TemplatePageButton::Look::bordered,
                                              TemplatePageButton::ControlSize::regular,
                                              systemFont(12, QFont::Medium), this)
                     : new TemplatePageButton(L10n::shared().t(QStringLiteral("编辑")), "pencil",
                                              TemplatePageButton::Look::bordered,
                                              TemplatePageButton::ControlSize::regular,
                                              systemFont(12, QFont::Medium), this);
    actions->addWidget(m_use);
    actions->addWidget(m_edit);
    header->addLayout(actions);
    // The title side is two lines high; without the top alignment the buttons would be centred
    // against both lines instead of sitting level with the name.
    header->setAlignment(actions, Qt::AlignTop);
    column->addLayout(header);
    connect(m_use, &QAbstractButton::clicked, this, &TemplatePreviewPanel::useRequested);
    connect(m_edit, &QAbstractButton::clicked, this, &TemplatePreviewPanel::editRequested);

    // Sample values, typed over at will.
    auto* samples = new QHBoxLayout();
    samples->setSpacing(10);
    samples->addWidget(textLabel(L10n::shared().t(QStringLiteral("示例变量：")),
                                 systemFont(11.5, QFont::Medium), secondary, this));
    m_recipientField = roundedField(m_sampleRecipient, tableText(u"收件人"), this);
    m_recipientField->setFixedWidth(kSampleRecipientWidth);
    m_projectField = roundedField(m_sampleProject, tableText(u"项目名"), this);
    m_projectField->setFixedWidth(kSampleProjectWidth);
    samples->addWidget(m_recipientField);
    samples->addWidget(m_projectField);
    samples->addStretch();
    m_identity = textLabel(QString(), systemFont(11), secondary, this);
    samples->addWidget(m_identity);
    column->addLayout(samples);
    // textEdited fires for typing only, not for setText. Setting the field from code therefore
    // neither changes the page's string nor renders again.
    connect(m_recipientField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The string is stored before refresh() because refresh() reads the referenced string, not
        // the field.
        m_sampleRecipient = text;
        refresh();
    });
    connect(m_projectField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_sampleProject = text;
        refresh();
    });

    // The variables get a widget of their own so that refresh() can hide the whole row at once and
    // variableChips() can search just its children.
    m_variablesRow = new QWidget(this);
    m_variablesLayout = new QHBoxLayout(m_variablesRow);
    m_variablesLayout->setContentsMargins(0, 0, 0, 0);
    m_variablesLayout->setSpacing(6);
    column->addWidget(m_variablesRow);

    // The rendered message.
    auto* card = new TemplateCardSurface([this] { return paperFill(m_preferences.visualVibe(), colorScheme(palette())); }, this);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    cardColumn->setSpacing(10);
    auto* subjectRow = new QHBoxLayout();
    subjectRow->setSpacing(6);
    subjectRow->addWidget(textLabel(L10n::shared().t(QStringLiteral("主题")),
                                    systemFont(11.5, QFont::DemiBold), secondary, card));
    m_subject = textLabel(QString(), systemFont(13.5, QFont::DemiBold), {}, card);
    m_subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // By default a label guesses the format from its content, and a subject containing HTML tags
    // would be rendered as rich text. Plain text shows the characters as they are.
    m_subject->setTextFormat(Qt::PlainText);
    subjectRow->addWidget(m_subject, 1);
    cardColumn->addLayout(subjectRow);
    cardColumn->addWidget(new HairlineDivider(card));
    m_body = bodyText(card);
    m_body->setReadOnly(true);
    // Must come after setReadOnly, which resets the interaction flags to mouse selection. In the
    // opposite order, selecting by keyboard would be lost.
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    cardColumn->addWidget(m_body, 1);
    column->addWidget(card, 1);

    // A built-in template gets no delete button: m_delete stays null, so callers of deleteButton()
    // must check it.
    if (!builtIn) {
        auto* footer = new QHBoxLayout();
        m_delete = new TemplatePageButton(tableText(u"删除模板"), nullptr, TemplatePageButton::Look::destructive,
                                          TemplatePageButton::ControlSize::small, systemFont(12), this);
        footer->addWidget(m_delete);
        footer->addStretch();
        column->addLayout(footer);
        connect(m_delete, &QAbstractButton::clicked, this, &TemplatePreviewPanel::deleteRequested);
    }
    // Comes last because refresh() uses the identity label, the variables row, the subject and the
    // body without null checks.
    refresh();
}

// Returns the chips in the order they were added; the leading caption is a plain label and is not
// matched. The pointers hold only until the next refresh(), which deletes the chips and creates
// new ones.
QList<CapsuleTag*> TemplatePreviewPanel::variableChips() const {
    return m_variablesRow->findChildren<CapsuleTag*>(Qt::FindDirectChildrenOnly);
}

// Computes the whole preview anew from the template, accounts, sample strings and language, then
// updates the identity line, chips, subject and body from that one result. The name and badge
// depend on the template alone and are left as the constructor set them.
void TemplatePreviewPanel::refresh() {
    const TemplatePreview preview =
        templatePreview(m_template, m_accounts.accounts(), m_sampleRecipient, m_sampleProject,
                        L10n::shared().resolvedLanguage());
    if (preview.account) {
        m_identity->setText(L10n::shared().t(QStringLiteral("默认身份：%1 · 落款「%2」"),
                                             m_accounts.disambiguatedLabel(*preview.account),
                                             QString::fromStdString(preview.senderName)));
    }
    // Runs in both cases, so the line returns once an account resolves again. Without an account
    // the label is only hidden and keeps its earlier text.
    m_identity->setVisible(preview.account.has_value());

    // Deleting a layout item does not delete its widget, so the widget goes first, while the item
    // can still name it. The trailing stretch has no widget, and deleting the null pointer does
    // nothing. Deleting at once, not later, keeps old chips out of variableChips().
    while (QLayoutItem* item = m_variablesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_variablesRow->setVisible(!preview.placeholders.empty());
    if (!preview.placeholders.empty()) {
        m_variablesLayout->addWidget(textLabel(L10n::shared().t(QStringLiteral("包含变量：")), systemFont(11),
                                               tertiaryLabel(palette()), m_variablesRow));
        QFont chipFont = systemFont(10.5, QFont::Medium, FontDesign::monospaced);
        // Names arrive without braces, which are added for display: 日期 becomes a chip reading
        // {{日期}}.
        for (const std::string& name : preview.placeholders) {
            auto* chip = new CapsuleTag(QStringLiteral("{{") + QString::fromStdString(name) + QStringLiteral("}}"), chipFont,
                                        QMargins(7, 2, 7, 2), m_variablesRow);
            chip->setColors(m_accent(), 0.1);
            m_variablesLayout->addWidget(chip);
        }
        m_variablesLayout->addStretch();
    }

    const QString subject = QString::fromStdString(preview.rendered.subject);
    m_subject->setText(subject.isEmpty() ? tableText(u"（无默认主题）") : subject);
    setSpacedPlainText(m_body, QString::fromStdString(preview.rendered.body));
}

// `fields` must outlive the form and changes with each edit, before any save. Leaving the form
// undoes nothing, so a caller that wants to discard edits has to reset the fields itself.
TemplateEditorForm::TemplateEditorForm(const AccountsArea& accounts, TemplateEditFields& fields, bool creating,
                                       bool offersBackToPreview, std::function<QColor()> paperFill, QWidget* parent)
    : QWidget(parent), m_fields(fields), m_creating(creating) {
    const QColor secondary = secondaryLabel(palette());
    const QFont labelFont = systemFont(11.5, QFont::Medium);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* titleRow = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    m_title = textLabel(QString(), systemFont(16, QFont::Bold), {}, this);
    titles->addWidget(m_title);
    titles->addWidget(textLabel(tableText(u"保存后可在写信窗口与 MCP 工具中直接套用"), systemFont(11.5), secondary, this));
    titleRow->addLayout(titles, 1);
    // Without the offer m_back stays null, so backButton() has to be checked before use.
    if (offersBackToPreview) {
        m_back = new TemplatePageButton(L10n::shared().t(QStringLiteral("返回预览")), nullptr,
                                        TemplatePageButton::Look::bordered,
                                        TemplatePageButton::ControlSize::small, systemFont(12), this);
        titleRow->addWidget(m_back, 0, Qt::AlignVCenter);
        connect(m_back, &QAbstractButton::clicked, this, &TemplateEditorForm::backToPreviewRequested);
    }
    column->addLayout(titleRow);

    auto* names = new QHBoxLayout();
    names->setSpacing(12);
    m_nameField = roundedField(m_fields.name, tableText(u"例如：项目进度同步"), this);
    m_categoryField = roundedField(m_fields.category, tableText(u"工作沟通 / 商务 / 自定义"), this);
    m_categoryField->setFixedWidth(kCategoryWidth);
    names->addLayout(fieldStack(textLabel(tableText(u"模板名称"), labelFont, secondary, this), m_nameField), 1);
    names->addLayout(fieldStack(textLabel(tableText(u"分类标签"), labelFont, secondary, this), m_categoryField));
    column->addLayout(names);

    auto* sender = new QHBoxLayout();
    sender->setSpacing(12);
    m_accountPicker = new QComboBox(this);
    m_accountPicker->setAccessibleName(tableText(u"默认发件账号"));
    m_accountPicker->setFont(systemFont(13));
    // This first entry carries no item data, and the handler below reads that as "no default
    // account". Account entries carry their id as a string, so the picker depends on the data and
    // not on index arithmetic.
    m_accountPicker->addItem(tableText(u"跟随当前选中邮箱"));
    for (const MailAccount& account : accounts.accounts()) {
        m_accountPicker->addItem(accounts.disambiguatedLabel(account) +
                                     QStringLiteral(" · ") + QString::fromStdString(account.emailAddress),
                                 QString::fromStdString(account.id.string()));
        // The entry just added is at count() - 1: the first account sits at index 1, after the
        // "follow" entry. An empty default equals no id, so the picker then stays on entry 0. An
        // id that matches no account also leaves entry 0 showing, with the field itself unchanged.
        if (m_fields.defaultAccountId == account.id) m_accountPicker->setCurrentIndex(m_accountPicker->count() - 1);
    }
    m_senderNameField = roundedField(m_fields.defaultSenderName, tableText(u"留空自动使用账号昵称，不填完整邮箱"), this);
    m_senderNameField->setFixedWidth(kSenderNameWidth);
    sender->addLayout(fieldStack(textLabel(L10n::shared().t(QStringLiteral("默认发件账号（可选）")),
                                           labelFont, secondary, this),
                                 m_accountPicker),
                      1);
    sender->addLayout(fieldStack(
        textLabel(L10n::shared().t(QStringLiteral("默认落款姓名（可选）")), labelFont, secondary, this),
        m_senderNameField));
    column->addLayout(sender);

    m_subjectField = roundedField(m_fields.subject, tableText(u"支持变量：{{日期}}、{{发件人}}、{{收件人}}、{{项目名}}"), this);
    column->addLayout(fieldStack(textLabel(tableText(u"默认主题"), labelFont, secondary, this), m_subjectField));

    auto* insertRow = new QHBoxLayout();
    insertRow->setSpacing(7);
    insertRow->addWidget(textLabel(tableText(u"快速插入变量："), systemFont(11.5), tertiaryLabel(palette()), this));
    for (const QString& placeholder : templatePlaceholderButtons()) {
        auto* button = new TemplatePageButton(placeholder, nullptr, TemplatePageButton::Look::bordered,
                                              TemplatePageButton::ControlSize::mini,
                                              systemFont(11, QFont::Medium, FontDesign::monospaced), this);
        insertRow->addWidget(button);
        m_placeholderButtons.append(button);
        // Always at the end of the body, wherever its cursor is; the subject is never touched.
        connect(button, &QAbstractButton::clicked, this, [this, placeholder] {
            // m_fields.body already holds what was typed, since the textChanged handler copies
            // each change. With a body of "Hi " the 日期 button gives "Hi {{日期}}". Rewriting the
            // editor fires textChanged too, which merely stores the same text again.
            m_fields.body += placeholder;
            setSpacedPlainText(m_bodyEditor, m_fields.body);
        });
    }
    insertRow->addStretch();
    column->addLayout(insertRow);

    // `paperFill` is the constructor's parameter here, hiding the palette function of that name
    // which the preview panel calls.
    auto* bodySurface = new TemplateCardSurface(std::move(paperFill), this);
    auto* bodyColumn = new QVBoxLayout(bodySurface);
    bodyColumn->setContentsMargins(kBodyEditorInset, kBodyEditorInset, kBodyEditorInset, kBodyEditorInset);
    m_bodyEditor = bodyText(bodySurface);
    setSpacedPlainText(m_bodyEditor, m_fields.body);
    bodyColumn->addWidget(m_bodyEditor);
    column->addWidget(bodySurface, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch();
    // Created without a caption; updateTitleAndSave() supplies it, along with the enabled state,
    // at the end of the constructor.
    m_save = new TemplatePageButton(QString(), "checkmark.circle.fill", TemplatePageButton::Look::prominent,
                                    TemplatePageButton::ControlSize::regular, systemFont(12.5, QFont::DemiBold), this);
    footer->addWidget(m_save);
    column->addLayout(footer);
    connect(m_save, &QAbstractButton::clicked, this, &TemplateEditorForm::saveRequested);

    // The name is the one field that also affects other widgets: the title quotes it in edit mode,
    // and saving depends on it. The other handlers only store their value.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_fields.name = text;
        updateTitleAndSave();
    });
    connect(m_categoryField, &QLineEdit::textEdited, this, [this](const QString& text) { m_fields.category = text; });
    connect(m_senderNameField, &QLineEdit::textEdited, this, [this](const QString& text) { m_fields.defaultSenderName = text; });
    connect(m_subjectField, &QLineEdit::textEdited, this, [this](const QString& text) { m_fields.subject = text; });
    // Unlike textEdited, textChanged also fires for changes made by code. Connecting after the
    // first fill keeps loading the form from writing back into the fields.
    connect(m_bodyEditor, &QPlainTextEdit::textChanged, this, [this] { m_fields.body = m_bodyEditor->toPlainText(); });
    // activated reports only choices made by the user, so preselecting an account from code does
    // not pass through here.
    connect(m_accountPicker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_accountPicker->itemData(index).toString();
        m_fields.defaultAccountId = id.isEmpty() ? std::nullopt : Uuid::parse(id.toStdString());
    });
    updateTitleAndSave();
}

// Called once at construction and again for each edit of the name. In creating mode both texts are
// fixed; in edit mode the title follows the name as it is typed.
void TemplateEditorForm::updateTitleAndSave() {
    m_title->setText(m_creating ? tableText(u"新建自定义模板")
                                : L10n::shared().t(QStringLiteral("编辑模板：%1"), m_fields.name));
    m_save->setText(m_creating ? tableText(u"保存新模板") : tableText(u"更新模板"));
    // A name of only spaces counts as empty and disables saving. Trimming serves this test alone:
    // " Weekly " passes and stays in the fields with its spaces.
    m_save->setEnabled(!m_fields.name.trimmed().isEmpty());
    m_save->updateGeometry();
}

} // namespace tessary
