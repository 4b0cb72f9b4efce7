/*
 * Shows the stored mail templates in a list beside a detail column that holds either a preview or
 * an editor form. The selected id, the edit fields and the two flags for creating and editing
 * decide what the page shows: mode() derives the panel from the id and the flags, and
 * refreshDetail() swaps it when the mode or the template differs. User actions change that state
 * first and call refreshDetail() last. Changes in the workspace area come back through its changed
 * signal, which brings rows and panel up to date. A language or palette change replaces the widget
 * tree in build() but leaves the state alone.
 */
#include "Views/Workspace/TemplateManagerView.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/Windows.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/TemplateManagerControls.h"
#include "Views/Workspace/TemplatePreview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tessary {

namespace {

constexpr int kListWidth = 268;
constexpr double kListFillOpacity = 0.55;
constexpr int kDetailInset = 24;

// Picks a blue by scheme alone, so unlike accent() it does not follow the chosen theme.
QColor systemBlue(ColorScheme scheme) { return scheme == ColorScheme::dark ? QColor(10, 132, 255) : QColor(0, 122, 255); }

// The list column's translucent fill of the theme's list colour.
class ListColumn : public QWidget {
public:
    // Takes the fill as a function and calls it at each paint, so a theme change needs a repaint
    // and not a new column.
    ListColumn(std::function<QColor()> fill, QWidget* parent) : QWidget(parent), m_fill(std::move(fill)) {
        setFixedWidth(kListWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), withOpacity(m_fill(), kListFillOpacity));
    }

private:
    std::function<QColor()> m_fill;
};

// Wraps `content` in a vertically scrolling area without frame or background, so that what lies
// behind shows through. The scroll area becomes the owner of `content`.
QScrollArea* clearScrollArea(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width. With the horizontal bar switched off,
    // anything wider could not be scrolled into view.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // After setWidget, which turns it on.
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// Makes the widgets once, then connects to the owners of the data. The first template is not
// loaded here but on the first show, through showEvent().
TemplateManagerView::TemplateManagerView(WorkspaceArea& workspace, AccountsArea& accounts, PreferencesArea& preferences,
                                         Windows& windows, std::function<void()> dismissAction, bool showPageHeader,
                                         QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_accounts(accounts), m_preferences(preferences), m_windows(windows),
      m_dismissAction(std::move(dismissAction)),
      m_showPageHeader(showPageHeader), m_sampleRecipient(defaultSampleRecipient()),
      m_sampleProject(defaultSampleProject()), m_rebuild(this, [this] {
          // The backdrop lies outside m_content and outlives build(), so its colour has to be
          // renewed by hand.
          m_backdrop->setAuraColor(accent());
          build();
      }) {
    // A starting value; on the first show showFirstTemplate() replaces all the fields.
    m_fields.category = QStringLiteral("自定义");
    m_backdrop = new AmbientAuraBackdrop(m_preferences.visualVibe(), accent(), this);
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Needs the backdrop, which build() puts below the new content.
    build();

    // Not forced: an open editor whose template did not change stays as it is, with focus and
    // typed text. If the stored template did change, the key in refreshDetail() differs and the
    // panel is made anew.
    connect(&m_workspace, &WorkspaceArea::changed, this, [this] {
        rebuildRows();
        refreshDetail();
    });
    // The preview can refresh in place. The form is made again from m_fields to take in the new
    // accounts.
    connect(&m_accounts, &AccountsArea::changed, this, [this] {
        if (m_preview) m_preview->refresh();
        if (m_editor) refreshDetail(true);
    });
    connect(&m_preferences, &PreferencesArea::appearanceChanged, this, [this] {
        m_backdrop->setVibe(m_preferences.visualVibe());
        m_backdrop->setAuraColor(accent());
        if (m_header) m_header->setVibe(m_preferences.visualVibe());
        update();
        // Widgets that were given their colour as a function ask for it again when they paint, so
        // repainting is enough for a new theme and the tree stays.
        for (QWidget* child : findChildren<QWidget*>()) child->update();
    });
    // Texts and colours are set when the widgets are made: a new language or scheme makes them anew.
    connect(&L10n::shared(), &L10n::preferenceChanged, this, [this] { build(); });
}

// Worked out on each call from the current theme and palette. Rows and preview receive it as a
// callback, so they hold no colour that could go stale.
QColor TemplateManagerView::accent() const {
    return accentTint(m_preferences.visualVibe(), colorScheme(palette()));
}

// Searches the workspace's list on each call and returns a copy, so the result stays valid when
// that list changes afterwards. Callers must expect none even while an id is set.
std::optional<MailTemplate> TemplateManagerView::selectedTemplate() const {
    if (!m_selectedTemplateId) return std::nullopt;
    const std::vector<MailTemplate>& all = m_workspace.templates();
    const auto found = std::find_if(all.begin(), all.end(), [&](const MailTemplate& each) { return each.id == *m_selectedTemplateId; });
    if (found == all.end()) return std::nullopt;
    return *found;
}

// The creating flag outranks the editing flag, since startNewTemplate() and startEditingCopy() set
// both. The selection tells these two apart: the first clears it, giving newTemplate, and the
// second keeps the original's id, giving copyOfTemplate. An own template under edit has the
// editing flag alone. If the selected template leaves the list, a preview or edit turns into
// editorWithoutTemplate, and a copy into newTemplate.
TemplateManagerView::Mode TemplateManagerView::mode() const {
    const bool present = selectedTemplate().has_value();
    if (!m_isCreatingNew && !m_isEditingTemplate) return present ? Mode::preview : Mode::editorWithoutTemplate;
    if (m_isCreatingNew) return present ? Mode::copyOfTemplate : Mode::newTemplate;
    return present ? Mode::editingOwnTemplate : Mode::editorWithoutTemplate;
}

// Reads the rows back from the layout, so there is no second list to keep in step. The closing
// stretch has no widget and fails the cast, which leaves it out.
QList<TemplateListRow*> TemplateManagerView::rows() const {
    QList<TemplateListRow*> result;
    if (!m_rowsLayout) return result;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto* row = qobject_cast<TemplateListRow*>(m_rowsLayout->itemAt(i)->widget())) result.append(row);
    return result;
}

// Replaces everything under m_content with new widgets. Selection, fields and flags are not
// touched, so the same mode is shown again afterwards.
void TemplateManagerView::build() {
    // Reported on each build, also on those that m_rebuild did not ask for.
    m_rebuild.markDone();
    if (m_content) {
        // Hidden at once because deletion waits for the event loop; until then the old tree would
        // be visible together with the new one.
        m_content->hide();
        m_content->deleteLater();
    }
    // These point into the old tree. Left set, refreshDetail() would try to take the old panel out
    // of the new layout. The header and the close button may also stay null, as not every page has
    // them. The count tag and the two layouts need no reset, since they are assigned below in any
    // case.
    m_preview = nullptr;
    m_editor = nullptr;
    m_header = nullptr;
    m_newButton = nullptr;
    m_closeButton = nullptr;
    m_detailKey.reset();

    m_content = new QWidget(this);
    auto* page = new QVBoxLayout(m_content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    if (m_showPageHeader) {
        auto* trailing = new QWidget();
        auto* buttons = new QHBoxLayout(trailing);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(8);
        m_newButton = new TemplatePageButton(tableText(u"新建模板"), "plus", TemplatePageButton::Look::prominent,
                                             TemplatePageButton::ControlSize::small, systemFont(12, QFont::DemiBold), trailing);
        buttons->addWidget(m_newButton);
        // Without an action neither the button nor the shortcut is made, so both handlers can call
        // it unchecked; calling an empty std::function would throw.
        if (m_dismissAction) {
            m_closeButton = new TemplatePageButton(tableText(u"关闭"), nullptr, TemplatePageButton::Look::bordered,
                                                   TemplatePageButton::ControlSize::small, systemFont(12), trailing);
            buttons->addWidget(m_closeButton);
            connect(m_closeButton, &QAbstractButton::clicked, this, [this] { m_dismissAction(); });
            auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_content);
            // Escape closes the page only while the focus is inside its content. The shortcut
            // belongs to m_content and goes away with it at the next build.
            escape->setContext(Qt::WidgetWithChildrenShortcut);
            connect(escape, &QShortcut::activated, this, [this] { m_dismissAction(); });
        }
        m_header = new WorkspacePageHeader(tableText(u"邮件发送模板"),
                                           tableText(u"内置与自定义模板库 · 支持 {{日期}}、{{发件人}}、{{收件人}} 等动态变量自动替换"),
                                           QStringLiteral("doc.text.fill"), systemBlue(colorScheme(palette())),
                                           m_preferences.visualVibe(), trailing, m_content);
        page->addWidget(m_header);
        page->addWidget(new HairlineDivider(m_content));
    }

    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    page->addLayout(body, 1);

    auto* list = new ListColumn([this] { return listFill(m_preferences.visualVibe(), colorScheme(palette())); }, m_content);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto* listHeader = new QHBoxLayout();
    listHeader->setContentsMargins(14, 12, 14, 12);
    listHeader->setSpacing(6);
    auto* listTitle = new QLabel(tableText(u"模板库"), list);
    listTitle->setFont(systemFont(12.5, QFont::DemiBold));
    QPalette secondary = listTitle->palette();
    secondary.setColor(QPalette::WindowText, secondaryLabel(palette()));
    listTitle->setPalette(secondary);
    listHeader->addWidget(listTitle);
    QFont countFont = systemFont(10.5, QFont::DemiBold);
    m_countTag = new CapsuleTag(QString(), countFont, QMargins(6, 1, 6, 2), list);
    listHeader->addWidget(m_countTag);
    listHeader->addStretch();
    // Just one new-template button is made, here or in the page header, so the connect below has a
    // button in either layout.
    if (!m_showPageHeader) {
        m_newButton = new TemplatePageButton(tableText(u"新建"), "plus", TemplatePageButton::Look::prominent,
                                             TemplatePageButton::ControlSize::small, systemFont(11.5, QFont::Medium), list);
        listHeader->addWidget(m_newButton);
    }
    connect(m_newButton, &QAbstractButton::clicked, this, [this] { startNewTemplate(); });
    listColumn->addLayout(listHeader);
    listColumn->addWidget(new HairlineDivider(list));
    // Made without a parent; the scroll area takes it over. m_rowsLayout stays the way to reach
    // it, and rebuildRows() gets the rows' parent from there.
    auto* rowsHost = new QWidget();
    m_rowsLayout = new QVBoxLayout(rowsHost);
    m_rowsLayout->setContentsMargins(10, 10, 10, 10);
    m_rowsLayout->setSpacing(5);
    listColumn->addWidget(clearScrollArea(rowsHost, list), 1);
    body->addWidget(list);
    body->addWidget(new HairlineDivider(m_content, Qt::Vertical));

    auto* detail = new QWidget(m_content);
    m_detailLayout = new QVBoxLayout(detail);
    m_detailLayout->setContentsMargins(kDetailInset, kDetailInset, kDetailInset, kDetailInset);
    m_detailLayout->setSpacing(14);
    body->addWidget(detail, 1);

    // m_content is in no layout, and a resize event comes only when the size changes, so a tree
    // built later has to take its size here.
    m_content->setGeometry(rect());
    // A child made after its parent became visible stays hidden until it is shown explicitly.
    m_content->show();
    m_backdrop->lower();
    // Both calls fill layouts made above, so they come last. The detail is forced because the new
    // column holds no panel yet.
    rebuildRows();
    refreshDetail(true);
}

// Brings the count, the rows and their highlight in line with the workspace's list, and keeps the
// row widgets when nothing in it changed.
void TemplateManagerView::rebuildRows() {
    const std::vector<MailTemplate>& all = m_workspace.templates();
    m_countTag->setText(QString::number(all.size()));
    const QList<TemplateListRow*> existing = rows();
    // Compares whole templates in order, not just ids. With three templates of which the second
    // was renamed, the sizes match, the comparison fails at index 1 and all three rows are made
    // again. A changed order has the same effect.
    bool same = int(all.size()) == existing.size();
    for (int i = 0; same && i < existing.size(); ++i) same = existing[i]->mailTemplate() == all[size_t(i)];
    if (!same) {
        // takeAt() hands over the layout item but does not delete its widget, so both are deleted
        // here; for the stretch the widget is null. Rows die at once, without deleteLater(), so a
        // row's own click handler must not lead here. selectRow() only goes through
        // refreshDetail().
        while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const MailTemplate& each : all) {
            auto* row = new TemplateListRow(each, [this] { return accent(); }, m_rowsLayout->parentWidget());
            // `row` is also the sender, so the connection ends with it and the captured pointer is
            // not used after that.
            connect(row, &QAbstractButton::clicked, this, [this, row] { selectRow(row->mailTemplate()); });
            m_rowsLayout->addWidget(row);
        }
        // Keeps a short list at the top of the column.
        m_rowsLayout->addStretch();
    }
    refreshRowSelection();
}

// While something new is being created no row is marked, even if a copy still has its original
// selected. An empty selection equals no id and marks nothing either.
void TemplateManagerView::refreshRowSelection() {
    for (TemplateListRow* row : rows())
        row->setSelected(!m_isCreatingNew && m_selectedTemplateId == row->mailTemplate().id);
}

void TemplateManagerView::refreshDetail(bool force) {
    refreshRowSelection();
    // The key holds the full template, so a stored change under the same id counts as a difference
    // too.
    const DetailKey key{mode(), selectedTemplate()};
    if (!force && m_detailKey == key) return;
    m_detailKey = key;
    // Later: the panel being replaced may be the one whose button asked for this.
    for (QWidget* old : {static_cast<QWidget*>(m_preview.data()), static_cast<QWidget*>(m_editor.data())}) {
        if (!old) continue;
        m_detailLayout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // Cleared by hand because a QPointer turns null only on the actual deletion; until then
    // previewPanel() and editorForm() would hand out the outgoing panel.
    m_preview = nullptr;
    m_editor = nullptr;
    QWidget* host = m_detailLayout->parentWidget();
    // mode() gives preview only when the selected template was found, so key.shown has a value in
    // this branch.
    if (key.mode == Mode::preview) {
        m_preview = new TemplatePreviewPanel(m_accounts, m_preferences, *key.shown, m_sampleRecipient, m_sampleProject,
                                             [this] { return accent(); }, host);
        // Captured by value in the handlers below, since `key` ends with this call while the panel
        // lives on. Each button thus acts on the template its panel was made for.
        const MailTemplate shown = *key.shown;
        connect(m_preview, &TemplatePreviewPanel::useRequested, this, [this, shown] { useShownTemplate(shown); });
        connect(m_preview, &TemplatePreviewPanel::editRequested, this, [this, shown] {
            // A built-in template is opened as a copy under a new name. An own template is loaded
            // with its id, so that saving replaces it.
            if (shown.isBuiltIn) {
                startEditingCopy(shown);
                return;
            }
            loadIntoEditor(shown);
            m_isEditingTemplate = true;
            refreshDetail();
        });
        connect(m_preview, &TemplatePreviewPanel::deleteRequested, this, [this, shown] { deleteShownTemplate(shown); });
        m_detailLayout->addWidget(m_preview);
    } else {
        // Saving reads m_fields and not the form, so the form's input has to end up there. That is
        // also why a form can be made again without losing text.
        m_editor = new TemplateEditorForm(m_accounts, m_fields, m_isCreatingNew, key.shown.has_value(),
                                          [this] { return paperFill(m_preferences.visualVibe(), colorScheme(palette())); },
                                          host);
        connect(m_editor, &TemplateEditorForm::saveRequested, this, [this] { saveCurrentEditor(); });
        connect(m_editor, &TemplateEditorForm::backToPreviewRequested, this, [this] { backToPreview(); });
        m_detailLayout->addWidget(m_editor);
    }
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored, and leave the page as it was. A show from within the program selects the first
// template again.
void TemplateManagerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) appear();
}

// Neither the backdrop nor m_content is managed by a layout, so both are stretched over the page
// here.
void TemplateManagerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
    if (m_content) m_content->setGeometry(rect());
}

void TemplateManagerView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Once per turn of the event loop, however many palette changes arrive in it.
    if (event->type() == QEvent::PaletteChange) m_rebuild.request();
}

void TemplateManagerView::appear() { showFirstTemplate(); }

void TemplateManagerView::showFirstTemplate() {
    const std::vector<MailTemplate>& all = m_workspace.templates();
    // Also reached after the last template was deleted, since deleteShownTemplate() ends here.
    if (all.empty()) {
        startNewTemplate();
        return;
    }
    loadIntoEditor(all.front());
    refreshDetail();
}

// Sets selection and fields together, so that the two name the same template. It leaves the flags
// alone and draws nothing; refreshDetail() has to follow.
void TemplateManagerView::loadIntoEditor(const MailTemplate& mailTemplate) {
    m_selectedTemplateId = mailTemplate.id;
    m_fields = TemplateEditFields::of(mailTemplate);
}

// Clearing the selection is what makes mode() answer newTemplate instead of copyOfTemplate.
void TemplateManagerView::startNewTemplate() {
    m_isCreatingNew = true;
    m_isEditingTemplate = true;
    m_selectedTemplateId.reset();
    // The greeting and closing follow the language, but the sender placeholder keeps one spelling
    // in all three, because it is a key that rendering replaces and not text to translate.
    m_fields = TemplateEditFields{
        .category = tableText(u"自定义"),
        .body = pickText(u"您好：\n\n\n\n此致\n{{发件人}}", u"Hello,\n\n\n\nBest regards,\n{{发件人}}",
                     u"お世話になっております。\n\n\n\nよろしくお願いいたします。\n{{发件人}}"),
    };
    // Forced because a second press while a new template is open changes neither mode nor
    // template, only the fields, and the form would keep the old text.
    refreshDetail(true);
}

// Changes only the page's state. The copy is stored, under an id of its own, when
// saveCurrentEditor() runs.
void TemplateManagerView::startEditingCopy(const MailTemplate& mailTemplate) {
    m_isCreatingNew = true;
    m_isEditingTemplate = true;
    // The selection still names the original: no row is highlighted and back to preview returns to it.
    m_fields = TemplateEditFields::of(mailTemplate);
    m_fields.name = L10n::shared().t(QStringLiteral("%1（副本）"), m_fields.name);
    refreshDetail(true);
}

// Turns the fields into a record before it waits for the store, so that typing during the save
// does not alter what is being written. Flags and selection change only after the store has
// accepted the record.
QCoro::Task<> TemplateManagerView::saveCurrentEditor() {
    const QString name = m_fields.name.trimmed();
    // A blank name ends the save without a word and leaves the editor open.
    if (name.isEmpty()) co_return;
    const std::optional<MailTemplate> selected = selectedTemplate();
    const Date now = Date::now();
    const QString senderName = m_fields.defaultSenderName;
    // For an own template the id and creation time are kept and only the update time moves. For a
    // copy the selection still names the original, so m_isCreatingNew is tested as well: the copy
    // gets a random id, is not built in and was created now. A blank sender name is stored as
    // none, which lets the preview fall back to the account's name.
    MailTemplate record{
        .id = m_isCreatingNew || !m_selectedTemplateId ? Uuid::random() : *m_selectedTemplateId,
        .name = name.toStdString(),
        .category = (m_fields.category.trimmed().isEmpty() ? tableText(u"自定义") : m_fields.category).toStdString(),
        .subject = m_fields.subject.toStdString(),
        .body = m_fields.body.toStdString(),
        .isBuiltIn = !m_isCreatingNew && selected && selected->isBuiltIn,
        .defaultAccountId = m_fields.defaultAccountId,
        .defaultSenderName = senderName.trimmed().isEmpty() ? std::nullopt : std::optional(senderName.toStdString()),
        .createdAt = !m_isCreatingNew && selected ? selected->createdAt : now,
        .updatedAt = now,
    };
    record = std::move(record).normalized();
    // The page may be destroyed while the save is pending, so `self` is checked before any member
    // is used again.
    QPointer<TemplateManagerView> self(this);
    const bool stored = co_await m_workspace.saveTemplate(record);
    if (!self) co_return;
    // A refused save keeps the editor open with what was typed; the workspace area's banner says why.
    if (!stored) co_return;
    m_isCreatingNew = false;
    m_isEditingTemplate = false;
    m_selectedTemplateId = record.id;
    // Takes the fields from the list, so that they match what is stored there. If the list does
    // not have the record, the fields stay and mode() asks for an editor.
    if (const std::optional<MailTemplate> saved = selectedTemplate()) loadIntoEditor(*saved);
    refreshDetail(true);
}

// Takes the template by value: the coroutine keeps its own copy while it waits, although the panel
// and the handler that passed it may be gone by then.
QCoro::Task<> TemplateManagerView::deleteShownTemplate(MailTemplate mailTemplate) {
    QPointer<TemplateManagerView> self(this);
    co_await m_workspace.deleteTemplate(mailTemplate);
    if (self) showFirstTemplate();
}

// Leaves any editor. Unsaved input is dropped, because loading the clicked template overwrites the
// fields.
void TemplateManagerView::selectRow(const MailTemplate& mailTemplate) {
    m_isCreatingNew = false;
    m_isEditingTemplate = false;
    loadIntoEditor(mailTemplate);
    refreshDetail();
}

// Reloads the selected template, which discards the edits. For a copy that is the original, as its
// id stayed selected. Without a selected template the fields stay and the editor remains.
void TemplateManagerView::backToPreview() {
    m_isCreatingNew = false;
    m_isEditingTemplate = false;
    if (const std::optional<MailTemplate> selected = selectedTemplate()) loadIntoEditor(*selected);
    refreshDetail();
}

void TemplateManagerView::useShownTemplate(const MailTemplate& mailTemplate) {
    if (m_dismissAction) m_dismissAction();
    // The stored template, rendered by the compose windows; never the edit fields or the sample values.
    m_windows.openCompose(mailTemplate);
}

} // namespace tessary
