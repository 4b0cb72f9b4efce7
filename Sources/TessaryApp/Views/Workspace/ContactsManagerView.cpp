/*
 * Builds the contacts page and keeps its form, chips, search and list in step with the workspace
 * area. Data comes in through refreshContacts(), which copies the address book, indexes it and
 * rebuilds the chips; applyFilter() then gives the matching contacts to the list model and swaps
 * between list and empty card. Saving, deleting and importing go to the workspace area and leave
 * the page's copy alone until the next refresh. The work that may wait runs in coroutines, where
 * widgets and areas can disappear during an await. The widgets must be built before texts, colours
 * or contacts are applied.
 */
#include "Views/Workspace/ContactsManagerView.h"

#include "Localization/L10n.h"
#include "Platform/Files.h"
#include "Platform/Format.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ViewModelTasks.h"
#include "ViewModels/WorkspaceArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/DesignSystem/SlimScrollBar.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/ContactsExchange.h"
#include "Views/Workspace/ContactsList.h"
#include "Views/Workspace/WorkspaceEmptyCard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;

// The page frame and the sizes of the form and the filter.
constexpr int contentMaxWidth = 960;
constexpr int contentHorizontalInset = 28;
constexpr int contentVerticalInset = 22;
constexpr int columnSpacing = 20;
constexpr int formInset = 18;
constexpr int formRadius = 13;
constexpr int nameFieldWidth = 165;
constexpr int groupFieldWidth = 170;
constexpr int searchRadius = 9;
constexpr int chipSpacing = 7;

// The lookup happens at the time of the call, so a text set through it stays in the old language
// until it is set again; retranslate() does that for the page.
QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }
// The cast settles on one QString::number overload, whatever type std::size_t is on the platform.
QString number(std::size_t value) {
    return QString::number(qulonglong(value));
}

// A rounded card of the regular material with a hairline border behind its children.
class MaterialCard : public QWidget {
public:
    MaterialCard(qreal radius, QWidget* parent = nullptr) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fill and hairline are resolved from the palette at each paint, so no colour is stored
        // that could go stale after a theme change.
        paintRoundedRect(painter, QRectF(rect()), m_radius, materialFill(Material::regular, palette()),
                         VelinTheme::hairline.resolve(palette()));
    }

private:
    qreal m_radius;
};

// A group chip: a capsule, filled with the accent when selected.
class GroupChip : public QAbstractButton {
public:
    GroupChip(QString group, std::function<QColor()> accent, QWidget* parent)
        : QAbstractButton(parent), m_group(std::move(group)), m_accent(std::move(accent)) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // The chip shows a translation but keeps the raw group, which selectGroup() and the filter
        // compare. The translation is made once, here, so a language change needs new chips.
        setText(L10n::shared().t(m_group));
    }
    const QString& group() const { return m_group; }
    QSize sizeHint() const override {
        // Measured in the heavier of the two weights that paintEvent() uses, so a chip keeps its
        // width when selected. The padding is 12 on each side and 5 above and below: a text 30
        // wide gives a chip 54 wide.
        const QFontMetrics metrics(systemFont(12, QFont::DemiBold));
        return QSize(metrics.horizontalAdvance(text()) + 24, metrics.height() + 10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        paintCapsule(painter, QRectF(rect()), selected ? m_accent() : VelinTheme::subtleFill.resolve(palette()));
        painter.setFont(systemFont(12, selected ? QFont::DemiBold : QFont::Medium));
        painter.setPen(selected ? QColor(Qt::white) : secondaryLabel(palette()));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QString m_group;
    std::function<QColor()> m_accent;
};

QPushButton* headerButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFont(systemFont(12));
    button->setAttribute(Qt::WA_MacSmallSize);
    return button;
}

QCoro::Task<> runSave(QPointer<ContactsManagerView> page, WorkspaceArea& workspace, MailContact contact) {
    QPointer<WorkspaceArea> model(&workspace);
    const bool saved = co_await workspace.saveContact(std::move(contact));
    // The form is emptied only after a successful save; a refused contact leaves the typed texts
    // in place. The page may have closed during the await, hence the guarded pointer. The group
    // field is not cleared, so several contacts can be entered for one group in a row.
    if (!page || !model || !saved) co_return;
    page->nameField()->clear();
    page->emailField()->clear();
    page->noteField()->clear();
    page->vipBox()->setChecked(false);
}

// The banners go through `presentation`, which lives as long as the workspace area.
QCoro::Task<> runFileImport(QPointer<WorkspaceArea> model, PresentationArea& presentation, std::vector<MailContact> found,
                            std::size_t skipped) {
    // Counted before the move below, after which the vector no longer tells how many contacts the
    // file gave.
    const std::size_t foundCount = found.size();
    const int added = co_await model->importContacts(std::move(found));
    // This check also covers `presentation`, a plain reference that may be used only while the
    // area is alive.
    if (!model) co_return;
    const QString f = number(foundCount);
    // Four outcomes, by skipped addresses and by new contacts. With 10 found, 2 skipped and 4
    // added, the banner names 4, 10 and 2; with 10 found, none skipped and none added, it says
    // that all 10 were in the book already.
    if (skipped > 0) {
        const L10n& l10n = L10n::shared();
        presentation.showBanner(
            added == 0 ? l10n.t(u"识别到的 %1 位联系人均已存在通讯录中（%2 个无效地址已跳过）"_s, foundCount, skipped)
                       : l10n.t(u"已成功导入 %1 位新联系人（共识别 %2 条，%3 个无效地址已跳过）"_s, added, foundCount, skipped));
        co_return;
    }
    if (added == 0) {
        presentation.showBanner(L10n::shared().t(u"识别到的 %1 位联系人均已存在通讯录中"_s, f));
        co_return;
    }
    const QString n = QString::number(added);
    presentation.showBanner(L10n::shared().t(u"已成功导入 %1 位新联系人（共识别 %2 条）"_s, n, f));
}

} // namespace

ContactsManagerView::ContactsManagerView(WorkspaceArea& workspace, PreferencesArea& preferences,
                                         PresentationArea& presentation, Windows& windows,
                                         const DesktopServices& desktop, std::function<void()> dismissAction,
                                         QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_preferences(preferences), m_presentation(presentation),
      m_windows(windows), m_desktop(desktop), m_dismissAction(std::move(dismissAction)),
      m_selectedGroup(QStringLiteral("全部")) {
    // build() has to come first, since the three calls at the end use the widgets it creates. With
    // an empty address book refreshContacts() sees no difference and updates just the header; the
    // chips and the empty card are then those that retranslate() has made.
    build();
    connect(&workspace, &WorkspaceArea::changed, this, &ContactsManagerView::refreshContacts);
    connect(&preferences, &PreferencesArea::appearanceChanged, this,
            &ContactsManagerView::applyColors);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &ContactsManagerView::retranslate);
    retranslate();
    applyColors();
    refreshContacts();
}

ContactsManagerView::~ContactsManagerView() = default;

QColor ContactsManagerView::accent() const {
    // Worked out on each call from the current vibe and palette. Chips and row delegate get a
    // callback to this method rather than a colour, so a repaint is enough to bring them up to
    // date.
    return accentTint(m_preferences.visualVibe(), colorScheme(palette()));
}

void ContactsManagerView::build() {
    const VisualVibe vibe = m_preferences.visualVibe();
    m_backdrop = new AmbientAuraBackdrop(vibe, accent(), this);
    // The backdrop belongs to no layout: resizeEvent() gives it the page's rectangle, lower()
    // keeps it beneath its siblings, and mouse events pass through it.
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backdrop->lower();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    m_importRecent = headerButton(trailing);
    m_importFile = headerButton(trailing);
    m_export = headerButton(trailing);
    m_importProgress = new QLabel(trailing);
    m_importProgress->setFont(systemFont(12));
    m_importProgress->setVisible(false);
    trailingRow->addWidget(m_importProgress);
    trailingRow->addWidget(m_importRecent);
    trailingRow->addWidget(m_importFile);
    trailingRow->addWidget(m_export);
    // The method returns a task, which the lambda starts and lets go; the coroutine runs on
    // without its handle.
    connect(m_importRecent, &QPushButton::clicked, this, [this] { importRecentContacts(); });
    connect(m_importFile, &QPushButton::clicked, this, &ContactsManagerView::importVCardOrCSVFile);
    connect(m_export, &QPushButton::clicked, this, &ContactsManagerView::exportVCardFile);
    // Without a dismiss action there is no close button and m_close stays unset, which is why
    // retranslate() tests it.
    if (m_dismissAction) {
        auto* close = new QPushButton(trailing);
        close->setFlat(true);
        close->setShortcut(QKeySequence(Qt::Key_Escape));
        connect(close, &QPushButton::clicked, this, [this] { m_dismissAction(); });
        trailingRow->addWidget(close);
        m_close = close;
    }
    m_header = new WorkspacePageHeader(t("通讯录"), QString(), QStringLiteral("person.2.fill"), systemTeal(palette()), vibe,
                                       trailing, this);
    page->addWidget(m_header);
    page->addWidget(new HairlineDivider(this));

    // The column: at most 960 wide, centred, inset from the page.
    auto* frame = new QWidget(this);
    auto* centring = new QHBoxLayout(frame);
    centring->setContentsMargins(contentHorizontalInset, contentVerticalInset, contentHorizontalInset, 0);
    auto* column = new QWidget(frame);
    // On a page 1200 wide the insets leave 1200 - 56 = 1144, the column takes 960 of it, and 92
    // stay free on each side. The frame has no bottom inset, so the list can run down to the
    // page's edge; the empty holder brings its own.
    column->setMaximumWidth(contentMaxWidth);
    centring->addWidget(column);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(columnSpacing);
    columnLayout->addWidget(buildFormCard());
    columnLayout->addWidget(buildFilterSection());

    // The empty card over a stretch, in the list's place while nothing is listed.
    m_emptyHolder = new QWidget(column);
    m_emptyLayout = new QVBoxLayout(m_emptyHolder);
    m_emptyLayout->setContentsMargins(0, 0, 0, contentVerticalInset);
    m_emptyLayout->addStretch(1);
    m_emptyHolder->hide();
    columnLayout->addWidget(m_emptyHolder, 1);

    // Rows are painted by the delegate and only for the visible part, so thousands stay cheap.
    m_list = new QListView(column);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that height for the rest. It holds only as long as all
    // rows are equally high, so a delegate with varying heights would need this removed.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, the view would receive mouse moves only while a button is pressed, and the
    // delegate could not react to plain hovering.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_model = new ContactListModel(m_list);
    // Deleting goes to the workspace area and leaves the list model as it is; the row disappears
    // once refreshContacts() finds the address book changed. Composing from a row passes that one
    // contact, without individual sending.
    m_delegate = new ContactRowDelegate([this] { return accent(); },
                                        [this](const MailContact& contact, ContactRowDelegate::Action action) {
                                            if (action == ContactRowDelegate::Action::compose) openCompose({contact}, false);
                                            else m_workspace.deleteContact(contact);
                                        },
                                        m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    columnLayout->addWidget(m_list, 1);

    page->addWidget(frame, 1);
}

QWidget* ContactsManagerView::buildFormCard() {
    // Created without a parent; the column layout in build() adopts it.
    auto* card = new MaterialCard(formRadius);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(formInset, formInset, formInset, formInset);
    layout->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(7);
    m_formIcon = new QLabel(card);
    m_formTitle = new QLabel(card);
    m_formTitle->setFont(systemFont(13.5, QFont::Bold));
    titleRow->addWidget(m_formIcon);
    titleRow->addWidget(m_formTitle);
    titleRow->addStretch();
    layout->addLayout(titleRow);

    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(10);
    m_nameField = new QLineEdit(card);
    m_nameField->setFixedWidth(nameFieldWidth);
    m_emailField = new QLineEdit(card);
    m_groupField = new QLineEdit(card);
    m_groupField->setFixedWidth(groupFieldWidth);
    fieldRow->addWidget(m_nameField);
    fieldRow->addWidget(m_emailField, 1);
    fieldRow->addWidget(m_groupField);
    layout->addLayout(fieldRow);

    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(12);
    m_noteField = new QLineEdit(card);
    m_vipBox = new QCheckBox(card);
    m_vipBox->setFont(systemFont(12.5));
    m_saveButton = new QPushButton(card);
    m_saveButton->setFont(systemFont(12.5, QFont::DemiBold));
    m_saveButton->setDefault(true);
    actionRow->addWidget(m_noteField, 1);
    actionRow->addWidget(m_vipBox);
    actionRow->addWidget(m_saveButton);
    layout->addLayout(actionRow);

    // Disabled while the address, as typed, has no "@".
    auto updateSave = [this] { m_saveButton->setEnabled(m_emailField->text().contains(QLatin1Char('@'))); };
    connect(m_emailField, &QLineEdit::textChanged, this, updateSave);
    // textChanged reports changes only, so the first state is set by hand: the field starts empty
    // and the button disabled. contactFromForm() tests again on the trimmed address, with the same
    // answer, since trimming removes no "@".
    updateSave();
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveNewContact(); });
    return card;
}

QWidget* ContactsManagerView::buildFilterSection() {
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* box = new MaterialCard(searchRadius, section);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(11, 7, 11, 7);
    boxRow->setSpacing(7);
    m_searchIcon = new QLabel(box);
    m_searchField = new QLineEdit(box);
    m_searchField->setFrame(false);
    m_searchField->setFont(systemFont(12.5));
    m_searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
    auto* clear = new GlyphButton("xmark.circle.fill", 11.5, tertiaryLabel, box);
    clear->hide();
    m_clearSearch = clear;
    boxRow->addWidget(m_searchIcon);
    boxRow->addWidget(m_searchField, 1);
    boxRow->addWidget(clear);
    connect(clear, &QAbstractButton::clicked, m_searchField, &QLineEdit::clear);
    // The single way into the filter from the search box. The clear button needs no handler of its
    // own, because emptying the field arrives here too and hides the button again.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clearSearch->setVisible(!text.isEmpty());
        applyFilter();
    });
    row->addWidget(box, 1);

    m_sendIndividually = new QPushButton(section);
    m_sendIndividually->setFont(systemFont(12, QFont::DemiBold));
    m_sendIndividually->setAttribute(Qt::WA_MacSmallSize);
    // Sends to the contacts listed at the time of the click, not to the whole address book.
    // openCompose() takes its list by value, so it works on a copy of the model's rows.
    connect(m_sendIndividually, &QPushButton::clicked, this, [this] { openCompose(filteredContacts(), true); });
    row->addWidget(m_sendIndividually);
    layout->addLayout(row);

    auto* chips = new QScrollArea(section);
    chips->setFrameShape(QFrame::NoFrame);
    chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chips->setWidgetResizable(true);
    m_chipRow = new QWidget;
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipLayout->setSpacing(chipSpacing);
    // The stretch pushes the chips to the left. rebuildChips() inserts in front of it, so it has
    // to stay the last item.
    m_chipLayout->addStretch();
    chips->setWidget(m_chipRow);
    m_chipRow->setAutoFillBackground(false); // setWidget() turned it on
    chips->viewport()->setAutoFillBackground(false);
    // The same height as in GroupChip::sizeHint(). With both scroll bars off, a taller chip would
    // simply be cut, so the two must change together.
    chips->setFixedHeight(QFontMetrics(systemFont(12, QFont::DemiBold)).height() + 10);
    layout->addWidget(chips);
    return section;
}

void ContactsManagerView::retranslate() {
    m_header->setTitle(t("通讯录"));
    m_importRecent->setText(t("导入历史往来"));
    m_importFile->setText(t("导入 vCard/CSV"));
    m_export->setText(t("导出 vCard"));
    if (m_close) m_close->setText(t("关闭"));
    m_formTitle->setText(t("新增 / 更新联系人"));
    m_nameField->setPlaceholderText(t("姓名 / 称呼"));
    m_emailField->setPlaceholderText(t("邮箱地址 *"));
    m_groupField->setPlaceholderText(t("分组（如：同事、客户）"));
    m_noteField->setPlaceholderText(t("备注（选填）"));
    m_vipBox->setText(t("VIP 联系人"));
    m_saveButton->setText(t("保存联系人"));
    m_searchField->setPlaceholderText(t("搜索姓名、邮箱、分组或备注…"));
    m_sendIndividually->setToolTip(t("群发单显：每人仅看到自己的邮箱地址"));
    // Chips, header subtitle, send button and empty card hold finished translations, some with a
    // count inside, so they are made anew instead of being set like the texts above. The viewport
    // update repaints the visible rows.
    rebuildChips();
    updateHeader();
    applyFilter();
    m_list->viewport()->update();
}

void ContactsManagerView::applyColors() {
    const QPalette& pal = palette();
    const QColor tint = accent();
    const QColor teal = systemTeal(pal);
    m_backdrop->setVibe(m_preferences.visualVibe());
    m_backdrop->setAuraColor(tint);
    m_header->setVibe(m_preferences.visualVibe());
    // Icons are pixmaps with the colour already drawn in, so each has to be created again for a
    // new palette; chips and rows look their colours up while painting and just need an update.
    m_formIcon->setPixmap(SystemSymbol::icon("person.badge.plus", teal, 16).pixmap(16, 16));
    m_searchIcon->setPixmap(SystemSymbol::icon("magnifyingglass", tertiaryLabel(pal), 14).pixmap(14, 14));
    m_saveButton->setIcon(SystemSymbol::icon("plus.circle.fill", pal.color(QPalette::ButtonText), 14));
    m_sendIndividually->setIcon(SystemSymbol::icon("paperplane.circle.fill", pal.color(QPalette::ButtonText), 14));
    m_importRecent->setIcon(SystemSymbol::icon("arrow.down.circle", pal.color(QPalette::ButtonText), 14));
    m_importFile->setIcon(SystemSymbol::icon("square.and.arrow.down", pal.color(QPalette::ButtonText), 14));
    m_export->setIcon(SystemSymbol::icon("square.and.arrow.up", pal.color(QPalette::ButtonText), 14));
    if (m_emptyCard) m_emptyCard->setTint(teal);
    applySlimScrollBar(*m_list->verticalScrollBar(), quaternaryLabel(pal));
    // The search field lies on its own box: no fill of its own.
    QPalette searchColors = m_searchField->palette();
    searchColors.setColor(QPalette::Base, Qt::transparent);
    // Set on the field itself, so the resulting palette change event goes to the field and not to
    // the page, whose changeEvent() would call this method again.
    m_searchField->setPalette(searchColors);
    for (QAbstractButton* chip : chipButtons()) chip->update();
    m_list->viewport()->update();
}

void ContactsManagerView::refreshContacts() {
    const std::vector<MailContact>& contacts = m_workspace.contacts();
    // The area may report changes that leave the contacts equal; comparing first spares the new
    // index, the new chips and the filter run. Copy and index are replaced together because the
    // index returns positions in m_contacts, and applyFilter() must follow both.
    if (contacts != m_contacts) {
        m_contacts = contacts;
        m_index = ContactSearchIndex(m_contacts);
        rebuildChips();
        applyFilter();
    }
    // Outside the comparison, because the header also depends on the recent contacts, which can
    // differ while the address book is the same.
    updateHeader();
}

void ContactsManagerView::rebuildChips() {
    m_groups = contactGroupChips(m_contacts);
    // Deleting a widget also removes its layout item, so just the stretch remains and the new
    // chips count up from position 0 before it. chipButtons() returns its own vector, which the
    // deletions do not disturb.
    for (QAbstractButton* chip : chipButtons()) delete chip;
    int position = 0;
    for (const QString& group : m_groups) {
        auto* chip = new GroupChip(group, [this] { return accent(); }, m_chipRow);
        chip->setChecked(group == m_selectedGroup);
        // The group is captured as a copy: the loop variable refers into m_groups, which the next
        // rebuild replaces.
        connect(chip, &QAbstractButton::clicked, this, [this, group] { selectGroup(group); });
        m_chipLayout->insertWidget(position++, chip);
    }
}

std::vector<QAbstractButton*> ContactsManagerView::chipButtons() const {
    std::vector<QAbstractButton*> chips;
    // The stretch has no widget, so the cast yields null and skips it.
    for (int i = 0; i < m_chipLayout->count(); ++i)
        if (auto* chip = dynamic_cast<GroupChip*>(m_chipLayout->itemAt(i)->widget())) chips.push_back(chip);
    return chips;
}

void ContactsManagerView::selectGroup(const QString& group) {
    m_selectedGroup = group;
    // A click has already toggled the checkable chip, so clicking the selected one would switch it
    // off. Setting each chip from the chosen group turns it back on and clears the others.
    // setChecked() emits no clicked signal, so this does not call itself.
    for (QAbstractButton* chip : chipButtons()) chip->setChecked(static_cast<GroupChip*>(chip)->group() == group);
    applyFilter();
}

// The model's rows are the one record of what is listed. The reference shows other contents after
// the next applyFilter().
const std::vector<MailContact>& ContactsManagerView::filteredContacts() const { return m_model->contacts(); }

void ContactsManagerView::applyFilter() {
    const QString search = m_searchField->text();
    std::vector<MailContact> shown;
    for (std::size_t index : m_index.filter(m_selectedGroup, search)) shown.push_back(m_contacts[index]);
    m_model->apply(std::move(shown));

    const std::size_t count = filteredContacts().size();
    // Sending one by one makes sense from two contacts up; a single one has the compose button in
    // its row.
    m_sendIndividually->setVisible(count >= 2);
    const QString m = number(count);
    m_sendIndividually->setText(L10n::shared().t(QStringLiteral("给当前 %1 人分别发送"), m));
    const QString title = !search.isEmpty()
                              ? L10n::shared().t(QStringLiteral("未找到匹配「%1」的联系人"), search)
                              : t("暂无联系人");
    showEmptyCard(title);
    // The two conditions exclude each other, so exactly one of card holder and list takes the
    // remaining height of the column.
    m_emptyHolder->setVisible(count == 0);
    m_list->setVisible(count > 0);
}

// isHidden() tells the holder's own state; isVisible() would also be false while the page itself
// is not on screen.
bool ContactsManagerView::isShowingEmptyCard() const { return !m_emptyHolder->isHidden(); }

QString ContactsManagerView::emptyCardTitle() const { return m_emptyCard ? m_emptyCard->titleLabel()->text() : QString(); }

// The card takes its texts once, so a new title or language makes a new card.
void ContactsManagerView::showEmptyCard(const QString& title) {
    const QString subtitle = t("可在上方手动添加，或点击右上角「导入历史往来」 / 「导入 vCard/CSV」一键批量建立通讯录。");
    // Comparing both texts keeps the present card when nothing differs, and the subtitle catches a
    // language change by itself. Without this the card would be replaced at each filter run.
    if (m_emptyCard && m_emptyCard->titleLabel()->text() == title && m_emptySubtitle == subtitle) return;
    delete m_emptyCard;
    m_emptySubtitle = subtitle;
    m_emptyCard = new WorkspaceEmptyCard("person.crop.circle.badge.plus", systemTeal(palette()), title, subtitle, m_emptyHolder);
    // Position 0 lies before the stretch from build(), which keeps the card at the top.
    m_emptyLayout->insertWidget(0, m_emptyCard);
}

void ContactsManagerView::updateHeader() {
    // The total of the address book, not the number that passes the filter. The two buttons below
    // appear only when there is something to import or export.
    const QString n = number(m_workspace.contacts().size());
    m_header->setSubtitle(L10n::shared().t(QStringLiteral("共 %1 位联系人 · 支持分组管理、VIP 标记、vCard/CSV 导入导出与群发单显"), n));
    m_importRecent->setVisible(!m_workspace.recentContacts().empty());
    m_export->setVisible(!m_workspace.contacts().empty());
}

void ContactsManagerView::openCompose(std::vector<MailContact> contacts, bool sendIndividually) {
    if (m_dismissAction) m_dismissAction();
    m_windows.openCompose(contacts, sendIndividually);
}

QCoro::Task<> ContactsManagerView::saveNewContact() {
    std::optional<MailContact> contact = contactFromForm(m_nameField->text(), m_emailField->text(), m_groupField->text(),
                                                         m_noteField->text(), m_vipBox->isChecked());
    // No address with "@" means nothing is saved and the form stays as it is.
    if (!contact) co_return;
    co_await runSave(QPointer<ContactsManagerView>(this), m_workspace, std::move(*contact));
}

QCoro::Task<> ContactsManagerView::importRecentContacts() {
    QPointer<WorkspaceArea> model(&m_workspace);
    std::vector<MailContact> fresh = contactsFromRecent(m_workspace.recentContacts(), m_workspace.contacts());
    // Only what the store took counts: the workspace area skips what it refuses or already holds.
    const int added = fresh.empty() ? 0 : co_await m_workspace.importContacts(std::move(fresh));
    if (!model) co_return;
    // Zero covers two cases: no fresh contact to offer, where the store is not asked at all, and
    // an offer of which it took none.
    if (added == 0) {
        m_presentation.showBanner(t("历史联系人已全部在通讯录中"));
        co_return;
    }
    const QString n = QString::number(added);
    m_presentation.showBanner(L10n::shared().t(u"已导入 %1 位历史往来联系人"_s, n));
}

void ContactsManagerView::importVCardOrCSVFile() {
    const auto chosen = m_desktop.chooseFileToOpen(
        t("导入通讯录 (.vcf / .csv)"),
        {QStringLiteral("vcf"), QStringLiteral("csv"), QStringLiteral("VCF"), QStringLiteral("CSV")});
    // No choice and an empty path both end the import without a banner.
    if (!chosen || chosen->isEmpty()) return;
    // A file far beyond any address book (a log, a database) would take the memory of many copies.
    const QFileInfo info(*chosen);
    // A file of exactly the limit is still read. A path that is no regular file passes this test
    // too, and a failure to open it is reported by the reading step.
    if (info.isFile() && info.size() > importFileLimit) {
        m_presentation.showBanner(
            L10n::shared().t(u"通讯录文件过大（%1），最多可导入 %2 以内的文件"_s, format::fileSize(info.size()),
                             format::fileSize(importFileLimit)),
            true);
        return;
    }
    readContactsFileInBackground(QPointer<ContactsManagerView>(this), *chosen);
}

QCoro::Task<> ContactsManagerView::readContactsFileInBackground(QPointer<ContactsManagerView> page, QString path) {
    // Large files show how far the reading has come; the header buttons stay usable meanwhile.
    constexpr qint64 progressShownFrom = 512 * 1024;
    struct Outcome {
        std::optional<QString> readError;
        MailContactImport found;
    };
    // Shared by the worker, which writes it, and the timer, which reads it on the page's side;
    // hence atomic. Shared ownership keeps it alive for the worker even if the page is gone first.
    auto done = std::make_shared<std::atomic<int>>(0); // per mille
    const bool showsProgress = QFileInfo(path).size() >= progressShownFrom;
    QPointer<QTimer> ticker;
    if (showsProgress) {
        // Counts the large reads under way, as a second import can start before the first ends.
        // Files under 512 KiB show no progress and are not counted.
        ++page->m_fileReadsRunning;
        page->m_importProgress->setText(L10n::shared().t(u"正在读取通讯录文件… %1%"_s, 0));
        page->m_importProgress->setVisible(true);
        // The timer is the page's child and the page is the connection's context, so both end with
        // it. That is why the raw page pointer in the callback is enough, while `ticker` itself is
        // a guarded pointer.
        ticker = new QTimer(page);
        ticker->setInterval(100);
        connect(ticker, &QTimer::timeout, page, [page = page.data(), done] {
            page->m_importProgress->setText(L10n::shared().t(u"正在读取通讯录文件… %1%"_s, done->load() / 10));
        });
        ticker->start();
    }
    // Taken before the await, after which `page` may be null. The import and its banners can then
    // finish without the page.
    QPointer<WorkspaceArea> model(&page->m_workspace);
    PresentationArea& presentation = page->m_presentation;
    // Runs apart from the page, so it captures copies of the path and the progress holder and
    // touches no widget; errors travel back in the outcome.
    auto read = [path, done] {
        Outcome outcome;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            outcome.readError = file.errorString();
            return outcome;
        }
        const QByteArray bytes = file.readAll();
        // readAll() returns what it got even when reading broke off, so the error is asked for
        // separately; otherwise half a file would be imported as if it were whole.
        if (file.error() != QFileDevice::NoError) {
            outcome.readError = file.errorString();
            return outcome;
        }
        const std::string text = decodeContactsFile(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        outcome.found = readContactsFile(path, text, [done](std::size_t read, std::size_t total) {
            // Per mille in whole numbers: 3 of 8 gives 3000 / 8 = 375, which the timer shows as
            // 375 / 10 = 37%. The test keeps an empty input from dividing by zero.
            if (total > 0) done->store(int(read * 1000 / total));
        });
        return outcome;
    };
    Outcome outcome = co_await onWorker(read);
    if (ticker) ticker->deleteLater();
    // The order of the tests matters: a small file stops before the decrement, since it never
    // raised the count. With two large reads the first to end lowers it to 1 and the label stays;
    // the second brings it to 0 and hides it.
    if (page && showsProgress && --page->m_fileReadsRunning == 0) page->m_importProgress->setVisible(false);
    if (!model) co_return;
    if (outcome.readError) {
        const QString error = *outcome.readError;
        presentation.showBanner(L10n::shared().t(u"读取通讯录文件失败：%1"_s, error), true);
        co_return;
    }
    if (outcome.found.contacts.empty()) {
        presentation.showBanner(
            outcome.found.skippedAddresses > 0
                ? L10n::shared().t(u"未在文件中识别到有效的联系人邮箱（%1 个无效地址已跳过）"_s, outcome.found.skippedAddresses)
                : t("未在文件中识别到有效的联系人邮箱"),
            true);
        co_return;
    }
    // The area was checked after the last await and nothing has suspended since, so
    // runFileImport() may use the pointer at once.
    co_await runFileImport(model, presentation, std::move(outcome.found.contacts), outcome.found.skippedAddresses);
}

void ContactsManagerView::exportVCardFile() {
    // The copy fixes the export before the dialog opens, so the file and the count in the final
    // banner describe the same contacts even if the address book changes meanwhile.
    const std::vector<MailContact> contacts = m_workspace.contacts();
    const std::string card = MailContact::exportVCard(contacts);
    const auto chosen = m_desktop.chooseSaveLocation(QStringLiteral("Tessary-Contacts.vcf"));
    if (!chosen || chosen->isEmpty()) return;
    // A returned value means failure and carries the message for the banner; none means the file
    // was written.
    if (const auto failure = writeFileAtomically(*chosen, card)) {
        m_presentation.showBanner(L10n::shared().t(u"导出失败：%1"_s, *failure),
                               true);
        return;
    }
    const QString n = number(contacts.size());
    m_presentation.showBanner(L10n::shared().t(u"已导出 %1 位联系人至 vCard 文件"_s, n));
}

void ContactsManagerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
}

void ContactsManagerView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Covers a palette switch, such as between light and dark; a changed vibe arrives through
    // appearanceChanged instead.
    if (event->type() == QEvent::PaletteChange) applyColors();
}

} // namespace tessary
