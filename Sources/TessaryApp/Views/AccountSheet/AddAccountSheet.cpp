/*
 * Builds the account sheet, with the preset column on the left and the header, scrolling form and
 * action bar on the right, and runs its connection test and save. The values live in
 * AccountSheetForm: edits go into its setters, and its `changed()` signal runs the refresh
 * methods, which bring the widgets back in line with the form. Those methods compare before they
 * write or rebuild, which keeps the cursor in place and ends the round trip. Test and save are
 * coroutines that work on a copy of the account, ask first when a secret would travel unencrypted,
 * and check after each wait that the sheet still exists. While the privacy lock is on, the sheet
 * and its open question are hidden, not closed, so typed values survive.
 */
#include "Views/AccountSheet/AddAccountSheet.h"

#include "Localization/L10n.h"
#include "ViewModels/DisplayColors.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/AccountSheet/AccountCredentialsSection.h"
#include "Views/AccountSheet/AccountSheetParts.h"
#include "Views/DesignSystem/CleanAccordionCard.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/ModernInputField.h"
#include "Views/DesignSystem/ProviderMonogram.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStringList>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tessary {

namespace {

// Not named tr: inside the sheet's members QObject::tr would hide it and show the key.
QString localized(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }
QString qs(const std::string& text) { return QString::fromStdString(text); }
// A button's text as it reads: an "&" in a translation ("Save & Sync") is no shortcut mark.
QString buttonText(const QString& text) {
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
// A text of the provider catalogue (a preset's name, badge, guide, tip) in the interface language.
QString catalogued(const std::string& text) { return L10n::shared().t(qs(text)); }

const PaletteColor kPrimary = [](const QPalette& pal) { return primaryColor(pal); };
const PaletteColor kSecondary = [](const QPalette& pal) { return secondaryLabel(pal); };
const PaletteColor kTertiary = [](const QPalette& pal) { return tertiaryLabel(pal); };

// These three tones ignore the palette and look the same in light and dark, unlike the colour
// functions above.
QColor kBlue() { return QColor(0x0A, 0x84, 0xFF); }
QColor kGreen() { return QColor(0x30, 0xB0, 0x50); }
QColor kRed() { return QColor(0xE5, 0x48, 0x3E); }

QVBoxLayout* column(QWidget* on, int spacing, QMargins margins = {}) {
    // Constructing the layout with the widget installs it there. A widget takes one layout only,
    // so call column() or row() once per widget; later code reaches it through layout().
    auto* layout = new QVBoxLayout(on);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(QWidget* on, int spacing, QMargins margins = {}) {
    auto* layout = new QHBoxLayout(on);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// "未填" in the interface language, chosen where it is used.
QString notSetText() {
    return L10n::shared().t(QStringLiteral("未填"));
}

// A label over its field, as every field of the form has.
QWidget* labelled(const QString& label, qreal labelSize, QWidget* field, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* stack = column(block, 6);
    stack->addWidget(new SheetText(label, systemFont(labelSize, QFont::Medium), kSecondary, block));
    // Callers create the field under another parent; from here on the block owns it and deletes
    // it.
    field->setParent(block);
    stack->addWidget(field);
    return block;
}

// Writes the form's value into a line edit only when it differs, so typing keeps its cursor.
void showText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

void showText(ModernInputField* field, const QString& text) {
    // Typing goes from the field to the form, then through `changed()` and refreshFields() back to
    // here. By then the two texts agree, so nothing is written and the loop ends.
    if (field->text() != text) field->setText(text);
}

// A port is a number, not an amount: plain digits, never "10,993"; only text that reads as an
// integer changes the port.
QLineEdit* portField(QWidget* parent, std::function<void(int)> apply) {
    auto* edit = new QLineEdit(parent);
    edit->setFixedWidth(62);
    edit->setPlaceholderText(localized("端口"));
    // The port is applied on Return or when the field loses focus, not per key: typing 993 gives
    // the form one change to 993, not 9, 99 and 993. Text that is no integer leaves the form's
    // port as it was.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, apply = std::move(apply)] {
        bool ok = false;
        const int value = edit->text().trimmed().toInt(&ok);
        if (ok) apply(value);
    });
    return edit;
}

// At least 132 wide, and as wide as its longest option needs in the interface language.
QComboBox* securityPicker(QWidget* parent, std::function<void(SecurityMode)> apply) {
    auto* picker = new QComboBox(parent);
    int widest = 0;
    for (SecurityMode mode : allCases<SecurityMode>()) {
        // The mode itself is stored as the item's data, so reading a choice and showSecurity() do
        // not depend on the order of the items.
        picker->addItem(localizedName(mode), static_cast<int>(mode));
        widest = std::max(widest, picker->fontMetrics().horizontalAdvance(localizedName(mode)));
    }
    // What the style keeps for its frame and arrow beside the text, measured on a wide picker.
    QStyleOptionComboBox option;
    option.initFrom(picker);
    option.rect = QRect(0, 0, 1000, picker->sizeHint().height());
    const int chrome = 1000 - picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker).width();
    // If the style leaves 960 of the 1000 pixels for text, the chrome is 40: a longest option of
    // 120 gives 120 + 40 + 2 = 162, while one of 80 gives 122 and the minimum of 132 wins.
    picker->setMinimumWidth(std::max(132, widest + chrome + 2));
    // The host field gives way, never the picker.
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // `activated` fires only for a choice made by the person, so showSecurity() setting the index
    // does not write back into the form.
    QObject::connect(picker, &QComboBox::activated, picker, [picker, apply = std::move(apply)](int index) {
        apply(static_cast<SecurityMode>(picker->itemData(index).toInt()));
    });
    return picker;
}

void showSecurity(QComboBox* picker, SecurityMode mode) {
    const int index = picker->findData(static_cast<int>(mode));
    if (picker->currentIndex() != index) picker->setCurrentIndex(index);
}

// The line edits of the advanced card keep the platform's look on the sheet's canvas.
QLineEdit* roundedField(const QString& placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// The painted pieces on a button read the form when they paint: all of them paint again.
void repaintWhole(QWidget* widget) {
    widget->update();
    // The search goes through all depths, which matters because texts and symbols sit inside
    // nested containers and read the form only when they paint.
    for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
}

// Only what names this machine by itself: a loopback address written out, or "localhost" exactly.
// Any other name ("localhost.", "127.0.0.1.example.com") goes through the resolver, which may
// answer anything, so it counts as a remote server.
bool isLoopbackHost(const std::string& host) {
    QString name = qs(host).trimmed().toLower();
    if (name == QStringLiteral("localhost")) return true;
    // An IPv6 address may be written in brackets, and QHostAddress does not parse those: "[::1]"
    // becomes "::1" and is recognised as loopback.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) name = name.mid(1, name.size() - 2);
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

// The engine words a passed check in Chinese; the sheet says it in the interface language. A
// failure's text is the server's or the library's own and is shown as it came.
QString diagnosticDetail(bool ok, const std::string& detail) {
    const QString text = qs(detail);
    if (!ok) return text;
    static const QRegularExpression imapPassed(QStringLiteral("^(\\S+) 连接与收件箱验证成功（发现 (\\d+) 个文件夹）$"));
    const QRegularExpressionMatch passed = imapPassed.match(text);
    // The host and the folder count are cut out so that one translation serves every server:
    // "imap.example.com 连接与收件箱验证成功（发现 12 个文件夹）" puts "imap.example.com" into %1 and "12" into %2.
    // A passed text of another shape is looked up whole, below.
    if (passed.hasMatch())
        return L10n::shared().t(QStringLiteral("%1 连接与收件箱验证成功（发现 %2 个文件夹）"), passed.captured(1), passed.captured(2));
    return L10n::shared().t(text);
}

bool sendsInClearText(SecurityMode security, const std::string& host) {
    // Only the mode `none` counts, and only towards a remote host. The fields' warnings and the
    // question before a test or save both rest on this rule, so they agree about which server is
    // meant.
    return security == SecurityMode::none && !isLoopbackHost(host);
}

} // namespace

// The order matters: the form is created in the initialiser list because the build methods already
// read it, the build methods then create the widgets the refresh methods use, and the signals are
// connected only after that. A refresh that ran earlier would meet member pointers that are not
// set yet.
AddAccountSheet::AddAccountSheet(AccountsArea& accounts, LockArea& lock, PresentationArea& presentation,
                                 std::optional<MailAccount> editingAccount, QWidget* parent)
    : QDialog(parent), m_accounts(accounts), m_lock(lock), m_presentation(presentation), m_form(new AccountSheetForm(std::move(editingAccount), this)) {
    setObjectName(QStringLiteral("addAccountSheet"));
    setWindowTitle(m_form->isEditing() ? localized("编辑邮箱") : localized("添加邮箱账号"));
    setFixedSize(kSize);
    // Lets this separate window take over its parent's palette and font, which the painted pieces
    // resolve their colours from.
    setAttribute(Qt::WA_WindowPropagation);
    setAutoFillBackground(true);

    auto* whole = row(this, 0);
    whole->addWidget(buildProviderColumn());
    auto* divider = new QWidget(this);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(false);
    divider->setObjectName(QStringLiteral("accountSheetColumnDivider"));
    whole->addWidget(divider);
    auto* formColumn = new QWidget(this);
    auto* stack = column(formColumn, 0);
    stack->addWidget(buildHeader());
    stack->addWidget(new HairlineDivider(formColumn));
    auto* scroll = new QScrollArea(formColumn);
    // Kept so that refreshResultCard() can scroll a new result into view.
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("accountSheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildForm());
    stack->addWidget(scroll, 1);
    stack->addWidget(new HairlineDivider(formColumn));
    stack->addWidget(buildActionBar());
    whole->addWidget(formColumn, 1);

    // Runs for each change of any field, so these methods have to be cheap when nothing they show
    // has moved. The cards compare a key and return early; the text fields compare their text.
    connect(m_form, &AccountSheetForm::changed, this, [this] {
        refreshPresetRows();
        refreshHeader();
        refreshMethodSwitch();
        refreshGuideCard();
        refreshAdvancedCard();
        refreshFields();
        refreshActions();
    });
    // Connected to `testChanged` and not to `changed`, because the method builds its card anew and
    // scrolls to it: on `changed` each typed character would do that.
    connect(m_form, &AccountSheetForm::testChanged, this, &AddAccountSheet::refreshResultCard);
    // The form emits `testChanged` before `changed`, so refreshResultCard() has already stored the
    // key of a new result when this compares it. In the opposite order a fresh result would be
    // measured against an older key and could be dropped as soon as it arrived.
    connect(m_form, &AccountSheetForm::changed, this, &AddAccountSheet::dropStaleTestResult);
    connect(&m_lock, &LockArea::changed, this, &AddAccountSheet::followLock);
    // Nothing has signalled yet, because setters emit only on a change, so the first state has to
    // be shown by hand.
    refreshPresetRows();
    refreshHeader();
    refreshMethodSwitch();
    refreshGuideCard();
    refreshAdvancedCard();
    refreshFields();
    refreshResultCard();
    refreshActions();
}

void AddAccountSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Once per presentation: the form of an edited account.
    if (m_loaded) return;
    // The sheet is shown again after each unlock. Without the flag, loadInitialState() would then
    // replace what the person had typed with the stored account's values.
    m_loaded = true;
    m_form->loadInitialState();
}

// Builds the left column. FilledButton also serves here as a plain painted surface, for the
// column's background, the colour dots and the OAuth tags; where such a surface could be mistaken
// for a button, its hand cursor and tab focus are taken away.
QWidget* AddAccountSheet::buildProviderColumn() {
    auto* side = new FilledButton([](QPainter& painter, const FilledButton& self) {
        painter.fillRect(self.rect(), materialFill(Material::ultraThin, self.palette()));
    }, this);
    side->setObjectName(QStringLiteral("accountSheetProviders"));
    side->setCursor(Qt::ArrowCursor);
    side->setFocusPolicy(Qt::NoFocus);
    side->setFixedWidth(204);
    // A button keeps its height by default; this one is the column's whole height.
    side->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* stack = column(side, 0);
    auto* title = new SheetText(m_form->isEditing() ? localized("编辑邮箱") : localized("添加邮箱账号"), systemFont(14, QFont::Bold),
                                kPrimary, side);
    title->setObjectName(QStringLiteral("accountSheetTitle"));
    auto* titleBox = new QWidget(side);
    column(titleBox, 0, QMargins(16, 18, 16, 12))->addWidget(title);
    stack->addWidget(titleBox);

    auto* scroll = new QScrollArea(side);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the list leave their background unpainted, so the material drawn by the
    // column shows through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    m_presetList = new QWidget(scroll);
    m_presetList->setAutoFillBackground(false);
    auto* groups = column(m_presetList, 14, QMargins(8, 0, 8, 16));
    for (const auto& group : AccountSheetForm::providerGroups()) {
        auto* section = new QWidget(m_presetList);
        auto* sectionStack = column(section, 2);
        auto* heading = new SheetText(L10n::shared().t(group.title), systemFont(10.5, QFont::DemiBold), kTertiary, section);
        auto* headingBox = new QWidget(section);
        column(headingBox, 0, QMargins(10, 0, 10, 3))->addWidget(heading);
        sectionStack->addWidget(headingBox);
        for (const std::string& id : group.presetIds) {
            const ProviderPreset& preset = ProviderCatalog::preset(id);
            // The id is copied into the callbacks, which live as long as the row and outlast the
            // loop. Selection is tested against the id of the preset the catalogue returns, the
            // same test the dot and refreshPresetRows() use.
            auto* rowButton = new FilledButton([this, id](QPainter& painter, const FilledButton& self) {
                if (m_form->selectedPresetId() == ProviderCatalog::preset(id).id)
                    paintRoundedRect(painter, self.rect(), 7.5, VelinTheme::selectedFill.resolve(self.palette()));
            }, section);
            rowButton->setObjectName(QStringLiteral("presetRow_") + qs(id));
            // refreshPresetRows() tells a row by this property, since the dots and tags inside the
            // rows are FilledButtons too.
            rowButton->setProperty("presetId", qs(id));
            auto* line = row(rowButton, 8, QMargins(10, 6, 10, 6));
            const QColor dot = swiftUIColor(preset.defaultColor);
            auto* circle = new FilledButton([this, id, dot](QPainter& painter, const FilledButton& self) {
                // Read at paint time, so the dot follows the selection only when it is repainted;
                // refreshPresetRows() does that through repaintWhole().
                const bool selected = m_form->selectedPresetId() == ProviderCatalog::preset(id).id;
                painter.setPen(Qt::NoPen);
                painter.setBrush(withOpacity(dot, selected ? 1.0 : 0.72));
                painter.drawEllipse(QRectF(self.rect()).adjusted(0.25, 0.25, -0.25, -0.25));
            }, rowButton);
            circle->setFixedSize(8, 8);
            line->addWidget(circle);
            auto* name = new SheetText(catalogued(preset.name), systemFont(12.5), kSecondary, rowButton);
            name->setObjectName(QStringLiteral("presetName"));
            line->addWidget(name, 1);
            // The same two presets for which AccountSheetForm::authMethodForPreset() chooses the
            // browser sign-in; keep both places in step.
            if (id == "outlook" || id == "gmail") {
                auto* tag = new FilledButton([](QPainter& painter, const FilledButton& self) {
                    paintCapsule(painter, self.rect(), VelinTheme::subtleFill.resolve(self.palette()));
                }, rowButton);
                auto* tagText = new SheetText(QStringLiteral("OAuth"), systemFont(8.5, QFont::DemiBold),
                                              [](const QPalette& pal) { return withOpacity(secondaryLabel(pal), 0.8); }, tag);
                row(tag, 0, QMargins(4, 1, 4, 1))->addWidget(tagText);
                line->addWidget(tag);
            }
            // Has to follow the last addWidget() of the row. The dot and the tag are buttons
            // themselves and would otherwise keep a click that was meant for the row.
            rowButton->passClicksThrough();
            // pickPreset() also ends the detection from the address, so typing on does not replace
            // a provider chosen here.
            connect(rowButton, &QAbstractButton::clicked, this, [this, id] { m_form->pickPreset(ProviderCatalog::preset(id)); });
            sectionStack->addWidget(rowButton);
        }
        groups->addWidget(section);
    }
    groups->addStretch(1);
    scroll->setWidget(m_presetList);
    stack->addWidget(scroll, 1);
    return side;
}

void AddAccountSheet::refreshPresetRows() {
    for (auto* rowButton : m_presetList->findChildren<FilledButton*>()) {
        const QVariant id = rowButton->property("presetId");
        // Skips the dots and tags, which the search by type returns along with the rows.
        if (!id.isValid()) continue;
        const bool selected = m_form->selectedPresetId() == ProviderCatalog::preset(id.toString().toStdString()).id;
        rowButton->setProperty("selected", selected);
        if (auto* name = rowButton->findChild<SheetText*>(QStringLiteral("presetName"))) {
            name->setFont(systemFont(12.5, selected ? QFont::DemiBold : QFont::Normal));
            name->setColor(selected ? kPrimary : kSecondary);
        }
        // The fill and the dot hold no state of their own: they ask the form which preset is
        // selected while they paint, so a new selection shows only after this.
        repaintWhole(rowButton);
    }
}

QWidget* AddAccountSheet::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("accountSheetHeader"));
    m_headerRow = row(header, 13, QMargins(24, 20, 24, 16));
    m_headerIcon = new QWidget(header);
    m_headerIcon->setFixedSize(40, 40);
    // An empty layout is installed now because refreshHeader() adds the badge through layout().
    // The slot for the method badge below works the same way.
    row(m_headerIcon, 0);
    m_headerRow->addWidget(m_headerIcon);
    auto* texts = new QWidget(header);
    auto* textStack = column(texts, 3);
    auto* nameLine = new QWidget(texts);
    m_nameRow = row(nameLine, 8);
    m_headerName = new SheetText(QString(), systemFont(16.5, QFont::Bold), kPrimary, nameLine);
    m_headerName->setObjectName(QStringLiteral("accountSheetProviderName"));
    m_nameRow->addWidget(m_headerName);
    m_headerBadgeSlot = new QWidget(nameLine);
    row(m_headerBadgeSlot, 0);
    m_nameRow->addWidget(m_headerBadgeSlot);
    m_nameRow->addStretch(1);
    textStack->addWidget(nameLine);
    m_hostLine = new SheetText(QString(), systemFont(11.5), kSecondary, texts);
    m_hostLine->setObjectName(QStringLiteral("accountSheetHostLine"));
    textStack->addWidget(m_hostLine);
    m_headerRow->addWidget(texts, 1);

    auto* close = new FilledButton([](QPainter& painter, const FilledButton& self) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelinTheme::subtleFill.resolve(self.palette()));
        painter.drawEllipse(QRectF(self.rect()));
        SystemSymbol::draw(painter, self.rect(), "xmark", 11, secondaryLabel(self.palette()));
    }, header);
    close->setObjectName(QStringLiteral("accountSheetClose"));
    close->setFixedSize(24, 24);
    // Closing by the cross ends the dialog as rejected, exactly like the cancel button.
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    m_headerRow->addWidget(close);
    return header;
}

void AddAccountSheet::refreshHeader() {
    const ProviderPreset& preset = ProviderCatalog::preset(m_form->selectedPresetId());
    // The badge carries the preset's short text in the form's colour: both can change.
    const QString badgeKey = catalogued(preset.shortBadge) + QLatin1Char('|') + swiftUIColor(m_form->color()).name();
    // `changed()` also fires for each typed character; comparing the stored key keeps the badge
    // from being deleted and built again each time.
    if (m_headerIcon->property("badgeKey").toString() != badgeKey) {
        m_headerIcon->setProperty("badgeKey", badgeKey);
        // Only direct children, because deleting one deletes its descendants with it. A deep
        // search would list those too, and qDeleteAll would then free them a second time.
        qDeleteAll(m_headerIcon->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        auto* badge = new ProviderBadgeIcon(catalogued(preset.shortBadge), swiftUIColor(m_form->color()), 40, m_headerIcon);
        badge->setObjectName(QStringLiteral("accountSheetProviderBadge"));
        m_headerIcon->layout()->addWidget(badge);
    }
    m_headerName->setText(catalogued(preset.name));

    QString badgeText;
    // The sign-in method comes first: an OAuth account that also needs the IMAP ID shows only the
    // OAuth badge.
    if (m_form->authMethod() == AuthMethod::oauth2)
        badgeText = QStringLiteral("OAuth 2.0");
    else if (m_form->requiresIMAPID())
        badgeText = localized("IMAP ID 兼容");
    // A property that was never set reads as an empty string, so a first refresh without a badge
    // stops here and leaves the slot empty.
    if (m_headerBadgeSlot->property("badgeText").toString() != badgeText) {
        m_headerBadgeSlot->setProperty("badgeText", badgeText);
        qDeleteAll(m_headerBadgeSlot->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        // The old badge was just deleted with the slot's children, so the pointer must not keep
        // its address when no new badge follows.
        m_methodBadge = nullptr;
        if (!badgeText.isEmpty()) {
            const bool oauth = m_form->authMethod() == AuthMethod::oauth2;
            m_methodBadge = new CapsuleBadge(badgeText, oauth ? "lock.shield.fill" : "checkmark.shield.fill",
                                             oauth ? kBlue() : kGreen(), m_headerBadgeSlot);
            m_methodBadge->setObjectName(QStringLiteral("accountSheetMethodBadge"));
            m_headerBadgeSlot->layout()->addWidget(m_methodBadge);
        }
    }

    // Only the IMAP host decides. With one the line reads, for example, "imap.example.com:993  ·
    // smtp.example.com:465"; without one the general text appears, even if an SMTP host is filled
    // in.
    if (m_form->imapHost().isEmpty())
        m_hostLine->setText(localized("支持任意 IMAP / SMTP 或 OAuth 2.0 邮局"));
    else
        m_hostLine->setText(m_form->imapHost() + QLatin1Char(':') + QString::number(m_form->imapPort()) +
                            QStringLiteral("  ·  ") + m_form->smtpHost() + QLatin1Char(':') +
                            QString::number(m_form->smtpPort()));
}

// Builds one segment per sign-in method. The bar has no parent until buildForm() gives it one, so
// the caller must adopt it.
QWidget* AddAccountSheet::buildMethodSwitch() {
    auto* bar = new FilledButton([](QPainter& painter, const FilledButton& self) {
        paintRoundedRect(painter, self.rect(), 10, VelinTheme::subtleFill.resolve(self.palette()));
    }, nullptr);
    bar->setObjectName(QStringLiteral("accountSheetMethodSwitch"));
    bar->setCursor(Qt::ArrowCursor);
    bar->setFocusPolicy(Qt::NoFocus);
    auto* segments = row(bar, 4, QMargins(3, 3, 3, 3));
    for (AuthMethod method : allCases<AuthMethod>()) {
        auto* segment = new FilledButton([this, method](QPainter& painter, const FilledButton& self) {
            // Only the chosen segment paints a shape: a faint shadow one pixel lower, then the
            // raised surface over it. The others leave the bar's own fill visible.
            if (m_form->authMethod() != method) return;
            QRectF shape = QRectF(self.rect()).adjusted(0, 0, 0, -1);
            paintRoundedRect(painter, shape.translated(0, 1), 7.5, QColor(0, 0, 0, 15));
            paintRoundedRect(painter, shape, 7.5, VelinTheme::paperSurface.resolve(self.palette()));
        }, bar);
        // refreshMethodSwitch() finds the chosen segment by the end of this name, so no method's
        // raw value may be the tail of another's.
        segment->setObjectName(QStringLiteral("methodSegment_") + qs(std::string(rawValue(method))));
        auto* content = row(segment, 6, QMargins(0, 7, 0, 7));
        content->addStretch(1);
        const PaletteColor tint = [this, method](const QPalette& pal) {
            return m_form->authMethod() == method ? primaryColor(pal) : secondaryLabel(pal);
        };
        content->addWidget(new SheetSymbol(method == AuthMethod::password ? "key.fill" : "safari.fill", 11, 14, tint, segment));
        auto* label = new SheetText(localizedName(method), systemFont(12), tint, segment);
        label->setObjectName(QStringLiteral("methodLabel"));
        content->addWidget(label);
        content->addStretch(1);
        // The symbol and the label are on the segment by now; both let the click through to it.
        segment->passClicksThrough();
        connect(segment, &QAbstractButton::clicked, this, [this, method] { m_form->setAuthMethod(method); });
        segments->addWidget(segment, 1);
    }
    return bar;
}

void AddAccountSheet::refreshMethodSwitch() {
    // A preset without OAuth support hides the whole switch; the form's method itself is not
    // touched here.
    m_methodSwitch->setVisible(OAuthProviderCatalog::supportsOAuth(m_form->selectedPresetId()));
    for (auto* segment : m_methodSwitch->findChildren<FilledButton*>()) {
        if (auto* label = segment->findChild<SheetText*>(QStringLiteral("methodLabel"))) {
            const bool selected = segment->objectName().endsWith(qs(std::string(rawValue(m_form->authMethod()))));
            label->setFont(systemFont(12, selected ? QFont::DemiBold : QFont::Normal));
        }
        // The shape, symbol and label colour all ask the form for the method while painting, so
        // both the segment left and the one chosen need a new paint.
        repaintWhole(segment);
    }
}

// Lays out the form's blocks from top to bottom. The holders for the guide and the result stay
// empty here; refreshGuideCard() and refreshResultCard() fill them and hide them when there is
// nothing to show.
QWidget* AddAccountSheet::buildForm() {
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("accountSheetForm"));
    m_formColumn = column(form, 18, QMargins(24, 24, 24, 24));

    m_methodSwitch = buildMethodSwitch();
    m_methodSwitch->setParent(form);
    m_formColumn->addWidget(m_methodSwitch);

    m_addressField = new ModernInputField(QStringLiteral("envelope"), QString(), false, form);
    m_addressField->setObjectName(QStringLiteral("accountSheetAddress"));
    connect(m_addressField, &ModernInputField::textChanged, this, [this](const QString& text) { m_form->setEmailAddress(text); });
    m_formColumn->addWidget(labelled(localized("邮箱地址"), 12, m_addressField, form));

    // The password or browser sign-in block is laid into this slot by its own widget.
    m_credentialsSlot = new QWidget(form);
    m_credentialsSlot->setObjectName(QStringLiteral("accountSheetCredentials"));
    column(m_credentialsSlot, 0);
    // The section works on the same form object as the sheet, so a password or sign-in entered
    // there reaches refreshActions() through `changed()`.
    m_credentialsSlot->layout()->addWidget(new AccountCredentialsSection(m_accounts, *m_form, m_credentialsSlot));
    m_formColumn->addWidget(m_credentialsSlot);

    m_formColumn->addWidget(buildNameAndColor());

    m_guideHolder = new QWidget(form);
    column(m_guideHolder, 0);
    m_formColumn->addWidget(m_guideHolder);

    auto* advanced = new QWidget(form);
    column(advanced, 0);
    QWidget* settings = buildServerSettings();
    // This first card is a placeholder without subtitle or toggle handler. The constructor's call
    // of refreshAdvancedCard() replaces it, and that method needs an existing card to take the
    // settings widget and the holder from.
    m_advancedCard = new CleanAccordionCard(localized("高级服务器与加密设置"), std::nullopt, QStringLiteral("server.rack"),
                                            secondaryLabel(palette()), m_form->showAdvancedServer(), settings, advanced);
    advanced->layout()->addWidget(m_advancedCard);
    advanced->setObjectName(QStringLiteral("accountSheetAdvancedHolder"));
    m_formColumn->addWidget(advanced);

    m_resultHolder = new QWidget(form);
    m_resultHolder->setObjectName(QStringLiteral("accountSheetResultHolder"));
    column(m_resultHolder, 0);
    m_formColumn->addWidget(m_resultHolder);
    m_formColumn->addStretch(1);
    return form;
}

QWidget* AddAccountSheet::buildNameAndColor() {
    auto* block = new QWidget(this);
    auto* stack = column(block, 12);
    m_nameField = new ModernInputField(QStringLiteral("tag"), localized("例如：主力 QQ、Outlook 个人、公司企业邮"), false, block);
    m_nameField->setObjectName(QStringLiteral("accountSheetName"));
    connect(m_nameField, &ModernInputField::textChanged, this, [this](const QString& text) { m_form->setDisplayName(text); });
    stack->addWidget(labelled(localized("账号名称（可选）"), 12, m_nameField, block));

    auto* colorRow = new QWidget(block);
    auto* line = row(colorRow, 6);
    line->addWidget(new SheetText(localized("账号识别色"), systemFont(12, QFont::Medium), kSecondary, colorRow));
    line->addStretch(1);
    m_swatchRow = new QWidget(colorRow);
    auto* swatches = row(m_swatchRow, 9);
    for (AccountColor color : allCases<AccountColor>()) {
        auto* swatch = new FilledButton([this, color](QPainter& painter, const FilledButton& self) {
            const bool chosen = m_form->color() == color;
            // The chosen swatch grows to 19 × 1.12 = 21.28 pixels, which still fits the fixed
            // 22-pixel button; a larger factor would be cut off at its edge.
            const qreal side = chosen ? 19 * 1.12 : 19;
            const QRectF circle(QPointF(self.width() / 2.0 - side / 2, self.height() / 2.0 - side / 2), QSizeF(side, side));
            painter.setPen(Qt::NoPen);
            painter.setBrush(swiftUIColor(color));
            painter.drawEllipse(circle);
            if (chosen) SystemSymbol::draw(painter, circle, "checkmark", 9, Qt::white);
        }, m_swatchRow);
        swatch->setObjectName(QStringLiteral("colorSwatch_") + qs(std::string(rawValue(color))));
        swatch->setToolTip(localizedName(color));
        swatch->setFixedSize(22, 22);
        // The form's `changed()` then repaints the swatches through refreshFields() and gives the
        // header badge the new colour.
        connect(swatch, &QAbstractButton::clicked, this, [this, color] { m_form->setColor(color); });
        swatches->addWidget(swatch);
    }
    line->addWidget(m_swatchRow);
    stack->addWidget(colorRow);
    return block;
}

// Builds the content of the advanced card. This widget is made once and handed from card to card,
// so the field pointers stored here stay valid when refreshAdvancedCard() replaces the card around
// it.
QWidget* AddAccountSheet::buildServerSettings() {
    auto* settings = new QWidget(this);
    settings->setObjectName(QStringLiteral("accountSheetServerSettings"));
    auto* stack = column(settings, 11);

    auto* gridBox = new QWidget(settings);
    auto* grid = new QGridLayout(gridBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(9);
    auto caption = [gridBox](const QString& text) { return new SheetText(text, captionFont(), kSecondary, gridBox); };
    grid->addWidget(caption(localized("登录名")), 0, 0);
    m_usernameField = roundedField(localized("默认同邮箱地址"), gridBox);
    m_usernameField->setObjectName(QStringLiteral("accountSheetUsername"));
    // `textEdited` reports typing only. refreshFields() can set the text, for example when the
    // user name follows the address, without the value coming back as if it had been typed.
    connect(m_usernameField, &QLineEdit::textEdited, this, [this](const QString& text) { m_form->setUsername(text); });
    grid->addWidget(m_usernameField, 0, 1, 1, 3);

    // One row per server: its host, port and encryption, each written straight into the form. The
    // handlers hold the form itself: GCC 12's sanitizer builds read a `this` captured in a lambda
    // made inside this by-reference one from the finished call's stack.
    struct ServerRow {
        // References to the sheet's member pointers: addServerRow() stores the widgets it creates
        // through them, so one lambda fills the members of either server.
        QLineEdit*& host;
        QLineEdit*& port;
        QComboBox*& security;
        SheetText*& warning;
        void (AccountSheetForm::*setHost)(QString);
        void (AccountSheetForm::*setPort)(int);
        void (AccountSheetForm::*setSecurity)(SecurityMode);
    };
    const auto addServerRow = [&](int line, const QString& protocol, ServerRow server) {
        const QString lower = protocol.toLower();
        // From "IMAP" come "imap" for the placeholder "imap.example.com" and "Imap" for object
        // names such as "accountSheetImapHost".
        const QString named = protocol.left(1) + lower.mid(1);
        grid->addWidget(caption(protocol), line, 0);
        server.host = roundedField(lower + QStringLiteral(".example.com"), gridBox);
        server.host->setObjectName(QStringLiteral("accountSheet") + named + QStringLiteral("Host"));
        connect(server.host, &QLineEdit::textEdited, this, [form = m_form, set = server.setHost](const QString& text) { (form->*set)(text); });
        grid->addWidget(server.host, line, 1);
        server.port = portField(gridBox, [form = m_form, set = server.setPort](int port) { (form->*set)(port); });
        server.port->setObjectName(QStringLiteral("accountSheet") + named + QStringLiteral("Port"));
        grid->addWidget(server.port, line, 2);
        server.security = securityPicker(gridBox, [form = m_form, set = server.setSecurity](SecurityMode mode) { (form->*set)(mode); });
        server.security->setObjectName(QStringLiteral("accountSheet") + named + QStringLiteral("Security"));
        grid->addWidget(server.security, line, 3);
        // Under the row, while its password would cross the network unencrypted.
        server.warning = new SheetText(localized("未加密：密码将以明文在网络上传输"), captionFont(),
                                       [](const QPalette& pal) { return systemOrange(colorScheme(pal)); }, gridBox, true);
        server.warning->setObjectName(QStringLiteral("accountSheet") + named + QStringLiteral("ClearTextWarning"));
        // Starts hidden; refreshFields() decides on it from the form's security mode and host.
        server.warning->hide();
        // The warning takes the grid line after its server's, so each server needs two lines: IMAP
        // uses 1 and 2, and SMTP therefore starts at 3.
        grid->addWidget(server.warning, line + 1, 1, 1, 3);
    };
    addServerRow(1, QStringLiteral("IMAP"), {m_imapHostField, m_imapPortField, m_imapSecurityPicker, m_imapClearTextWarning,
                                             &AccountSheetForm::setImapHost, &AccountSheetForm::setImapPort,
                                             &AccountSheetForm::setImapSecurity});
    addServerRow(3, QStringLiteral("SMTP"), {m_smtpHostField, m_smtpPortField, m_smtpSecurityPicker, m_smtpClearTextWarning,
                                             &AccountSheetForm::setSmtpHost, &AccountSheetForm::setSmtpPort,
                                             &AccountSheetForm::setSmtpSecurity});
    // The host column takes the spare width; the port and the picker have fixed widths.
    grid->setColumnStretch(1, 1);
    stack->addWidget(gridBox);

    auto* idSwitch = new QCheckBox(settings);
    idSwitch->setObjectName(QStringLiteral("accountSheetImapIdSwitch"));
    auto* idRow = new QWidget(settings);
    auto* idLine = row(idRow, 8, QMargins(0, 2, 0, 0));
    idLine->addWidget(idSwitch, 0, Qt::AlignTop);
    auto* idTexts = new QWidget(idRow);
    auto* idStack = column(idTexts, 1);
    idStack->addWidget(new SheetText(localized("发送 RFC 2971 IMAP ID 身份声明"), systemFont(12, QFont::Medium), kPrimary, idTexts));
    idStack->addWidget(new SheetText(localized("解决网易 163 / 126 / Yeah 等邮局报 Unsafe Login 拦截"), systemFont(10), kTertiary, idTexts, true));
    idLine->addWidget(idTexts, 1);
    m_imapIdSwitch = idSwitch;
    // `toggled` also fires when refreshFields() sets the box. The setter ignores a value the form
    // already has, so this ends there.
    connect(idSwitch, &QCheckBox::toggled, this, [this](bool on) { m_form->setRequiresIMAPID(on); });
    stack->addWidget(idRow);

    auto* rule = new QWidget(settings);
    column(rule, 0, QMargins(0, 4, 0, 4))->addWidget(new HairlineDivider(rule));
    stack->addWidget(rule);

    m_replyToField = roundedField(localized("例如：support@company.com（对方点回复时自动发往此地址）"), settings);
    m_replyToField->setObjectName(QStringLiteral("accountSheetReplyTo"));
    connect(m_replyToField, &QLineEdit::textEdited, this, [this](const QString& text) { m_form->setReplyToAddress(text); });
    stack->addWidget(labelled(localized("自定义回复地址 (Reply-To，可选)"), 11.5, m_replyToField, settings));
    m_aliasesField = roundedField(localized("例如：sales@company.com, hr@company.com"), settings);
    m_aliasesField->setObjectName(QStringLiteral("accountSheetAliases"));
    connect(m_aliasesField, &QLineEdit::textEdited, this, [this](const QString& text) { m_form->setSenderAliasesText(text); });
    stack->addWidget(labelled(localized("发件别名列表（可选，逗号分隔）"), 11.5, m_aliasesField, settings));
    return settings;
}

QWidget* AddAccountSheet::buildGuideList() {
    auto* list = new QWidget(this);
    list->setObjectName(QStringLiteral("accountSheetGuideSteps"));
    auto* stack = column(list, 8);
    const bool oauth = m_form->authMethod() == AuthMethod::oauth2;
    const ProviderPreset& preset = ProviderCatalog::preset(m_form->selectedPresetId());
    // Copied on purpose: activeOAuthSpec() returns a temporary, and a reference to its steps would
    // dangle after this statement.
    const std::vector<std::string> steps = oauth ? m_form->activeOAuthSpec().setupGuideSteps : preset.authGuideSteps;
    int number = 0;
    for (const std::string& step : steps) {
        auto* line = new QWidget(list);
        auto* layout = row(line, 9);
        // Counts from 1, and the paint callback keeps its own copy of the digits, since it runs
        // long after the loop has moved on.
        const QString digits = QString::number(++number);
        auto* mark = new FilledButton([digits](QPainter& painter, const FilledButton& self) {
            const QColor accent = accentColor(self.palette());
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(accent, 0.12));
            painter.drawEllipse(QRectF(self.rect()));
            painter.setPen(accent);
            painter.setFont(systemFont(10, QFont::Bold, FontDesign::rounded));
            painter.drawText(self.rect(), Qt::AlignCenter, digits);
        }, line);
        mark->setFixedSize(17, 17);
        mark->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(mark, 0, Qt::AlignTop);
        layout->addWidget(new SheetText(catalogued(step), systemFont(12), kSecondary, line, true), 1);
        stack->addWidget(line);
    }
    // The tip belongs to the preset's password instructions, so the OAuth steps appear without it.
    if (!oauth && preset.notes) {
        const QString prefix = L10n::shared().t(QStringLiteral("提示："));
        auto* tipBox = new QWidget(list);
        auto* tip = new SheetText(prefix + catalogued(*preset.notes), captionFont(), [](const QPalette& pal) {
            return systemOrange(colorScheme(pal));
        }, tipBox, true);
        tip->setObjectName(QStringLiteral("accountSheetGuideTip"));
        column(tipBox, 0, QMargins(0, 4, 0, 0))->addWidget(tip);
        stack->addWidget(tipBox);
    }
    return list;
}

void AddAccountSheet::refreshGuideCard() {
    const bool oauth = m_form->authMethod() == AuthMethod::oauth2;
    const OAuthProviderSpec spec = m_form->activeOAuthSpec();
    // The guide is left out only when OAuth runs on a built-in client. With a password, with the
    // person's own OAuth client, or with a provider that has no built-in one, it is shown.
    const bool present = !(oauth && spec.hasBuiltInClient() && !m_form->useCustomOAuthClient());
    const QString title = catalogued(oauth ? spec.setupGuideTitle : ProviderCatalog::preset(m_form->selectedPresetId()).authGuideTitle);
    // Holds whatever the card's content depends on: title, preset, method, open or closed, and
    // language. A new input of the card has to be added here, or a change of it would leave the
    // old card standing.
    const QString key = present ? title + QLatin1Char('|') + qs(m_form->selectedPresetId()) + QLatin1Char('|') +
                                      QString::number(oauth) + QLatin1Char('|') + QString::number(m_form->showAuthGuide()) +
                                      QLatin1Char('|') + QString::number(int(L10n::shared().resolvedLanguage()))
                                : QString();
    // The key alone does not tell whether a card exists, so its presence is compared too.
    if (m_guideHolder->property("guideKey").toString() == key && (m_guideCard != nullptr) == present) return;
    m_guideHolder->setProperty("guideKey", key);
    // Deleted at once and not later, so this method must not run from inside the card's own
    // signal. The queued call at the end keeps to that.
    delete m_guideCard;
    m_guideCard = nullptr;
    m_guideHolder->setVisible(present);
    if (!present) return;
    std::optional<QString> subtitle;
    // The invitation to open the card appears only while it is closed.
    if (!m_form->showAuthGuide()) subtitle = localized("点击展开分步获取指引");
    m_guideCard = new CleanAccordionCard(title, subtitle, QStringLiteral("info.circle"), accentColor(palette()),
                                         m_form->showAuthGuide(), buildGuideList(), m_guideHolder);
    m_guideCard->setObjectName(QStringLiteral("accountSheetGuideCard"));
    m_guideCard->setAccessibleDescription(subtitle.value_or(QString()));
    m_guideHolder->layout()->addWidget(m_guideCard);
    // The connection goes with the deleted card, so each new card needs its own.
    connect(m_guideCard, &CleanAccordionCard::expandedChanged, this, [this](bool expanded) {
        // The card is rebuilt with its new subtitle once its own toggle has finished.
        QMetaObject::invokeMethod(this, [this, expanded] { m_form->setShowAuthGuide(expanded); }, Qt::QueuedConnection);
    });
}

void AddAccountSheet::refreshAdvancedCard() {
    std::optional<QString> subtitle;
    if (!m_form->showAdvancedServer()) {
        const QString notSet = notSetText();
        // Closed, the card sums up the servers, for example "IMAP imap.example.com:993 · SMTP
        // smtp.example.com:465", with the "not set" text in place of an empty host. Open, it has
        // no subtitle, because the fields show the values.
        subtitle = QStringLiteral("IMAP ") + (m_form->imapHost().isEmpty() ? notSet : m_form->imapHost()) + QLatin1Char(':') +
                   QString::number(m_form->imapPort()) + QStringLiteral(" · SMTP ") +
                   (m_form->smtpHost().isEmpty() ? notSet : m_form->smtpHost()) + QLatin1Char(':') +
                   QString::number(m_form->smtpPort());
    }
    // The line break stands for "open, no subtitle" and differs from the empty string of a
    // property never set, so the first call always builds the card. While the card is open the key
    // stays the same, so typing in its fields does not rebuild it under the cursor.
    const QString key = subtitle.value_or(QStringLiteral("\n"));
    QWidget* holder = m_advancedCard->parentWidget();
    if (holder->property("summary").toString() == key && m_advancedCard->isExpanded() == m_form->showAdvancedServer()) return;
    holder->setProperty("summary", key);
    // The card draws its subtitle itself: a new one takes the same settings widget over.
    QWidget* settings = m_advancedCard->content();
    // Must come before the delete: as a child of the old card the settings widget would be
    // destroyed with it, and the field pointers of the sheet would point to freed widgets.
    settings->setParent(nullptr);
    delete m_advancedCard;
    m_advancedCard = new CleanAccordionCard(localized("高级服务器与加密设置"), subtitle, QStringLiteral("server.rack"),
                                            secondaryLabel(palette()), m_form->showAdvancedServer(), settings, holder);
    m_advancedCard->setObjectName(QStringLiteral("accountSheetAdvancedCard"));
    m_advancedCard->setAccessibleDescription(subtitle.value_or(QString()));
    holder->layout()->addWidget(m_advancedCard);
    connect(m_advancedCard, &CleanAccordionCard::expandedChanged, this, [this](bool expanded) {
        // Queued, because the form's `changed()` leads back into this method, which deletes the
        // very card that is sending the signal.
        QMetaObject::invokeMethod(this, [this, expanded] { m_form->setShowAdvancedServer(expanded); }, Qt::QueuedConnection);
    });
}

// Needs a test result in the form: the optional is read without a check, and refreshResultCard()
// calls this only when it holds one.
QWidget* AddAccountSheet::buildResultCard() {
    const ConnectionTestResult& result = *m_form->testResult();
    const QColor tone = result.allPassed() ? kGreen() : kRed();
    auto* card = new FilledButton([tone](QPainter& painter, const FilledButton& self) {
        paintRoundedRect(painter, QRectF(self.rect()), 11, withOpacity(tone, 0.07), withOpacity(tone, 0.22), 1);
    }, m_resultHolder);
    card->setObjectName(QStringLiteral("accountSheetResultCard"));
    card->setCursor(Qt::ArrowCursor);
    card->setFocusPolicy(Qt::NoFocus);
    auto* stack = column(card, 8, QMargins(13, 13, 13, 13));
    // Makes the line for one server. Its colour follows that server's own outcome, while the
    // card's frame turns red as soon as the test as a whole has not passed.
    auto diagnosticRow = [card](const QString& label, bool ok, const std::string& detail) {
        auto* line = new QWidget(card);
        line->setObjectName(ok ? QStringLiteral("diagnosticPassed") : QStringLiteral("diagnosticFailed"));
        auto* layout = row(line, 8);
        const QColor mark = ok ? kGreen() : kRed();
        layout->addWidget(new SheetSymbol(ok ? "checkmark.circle.fill" : "xmark.octagon.fill", 13.5, 18,
                                          [mark](const QPalette&) { return mark; }, line),
                          0, Qt::AlignTop);
        auto* texts = new QWidget(line);
        auto* textStack = column(texts, 2);
        textStack->addWidget(new SheetText(label, systemFont(12, QFont::DemiBold), kPrimary, texts));
        auto* shown = new SheetText(diagnosticDetail(ok, detail), captionFont(), kSecondary, texts, true);
        shown->setObjectName(QStringLiteral("diagnosticDetail"));
        textStack->addWidget(shown);
        layout->addWidget(texts, 1);
        return line;
    };
    stack->addWidget(diagnosticRow(localized("IMAP 收信"), result.imapSuccess, result.imapDetail));
    stack->addWidget(new HairlineDivider(card));
    stack->addWidget(diagnosticRow(localized("SMTP 发信"), result.smtpSuccess, result.smtpDetail));
    return card;
}

void AddAccountSheet::refreshResultCard() {
    // The card is rebuilt from nothing on each test signal. When a test starts or the result is
    // cleared, this removes the old card, and the holder is hidden if no result is left.
    qDeleteAll(m_resultHolder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    m_resultHolder->setVisible(m_form->testResult().has_value());
    if (m_form->testResult()) {
        // The result speaks for the settings in the form as it arrives.
        m_testedKey = testedSettingsKey();
        QWidget* card = buildResultCard();
        m_resultHolder->layout()->addWidget(card);
        // The card is the form's last block, usually below the fold: bring it into view once the
        // form has laid it out.
        QTimer::singleShot(0, card, [this, card] {
            // Delivers the waiting layout requests first. Without them the card would not have its
            // final place yet, and the scroll would aim at a wrong position.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            m_scroll->ensureWidgetVisible(card, 0, 24);
        });
    }
    refreshActions();
}

// Copies the form into the widgets after a change from any side, such as a picked preset, a
// detected provider or a loaded account. It writes only what differs.
void AddAccountSheet::refreshFields() {
    showText(m_addressField, m_form->emailAddress());
    showText(m_nameField, m_form->displayName());
    m_addressField->lineEdit()->setPlaceholderText(m_form->authMethod() == AuthMethod::oauth2
                                                       ? localized("例如：name@outlook.com、name@gmail.com")
                                                       : localized("例如：name@qq.com、name@163.com、name@company.com"));
    showText(m_usernameField, m_form->username());
    showText(m_imapHostField, m_form->imapHost());
    showText(m_smtpHostField, m_form->smtpHost());
    // A port reaches the form only when editing ends, so during typing the form still has the old
    // number. Writing that back would wipe out the digits; a port field with the focus is
    // therefore left alone.
    if (!m_imapPortField->hasFocus()) showText(m_imapPortField, QString::number(m_form->imapPort()));
    if (!m_smtpPortField->hasFocus()) showText(m_smtpPortField, QString::number(m_form->smtpPort()));
    showSecurity(m_imapSecurityPicker, m_form->imapSecurity());
    showSecurity(m_smtpSecurityPicker, m_form->smtpSecurity());
    m_imapClearTextWarning->setVisible(sendsInClearText(m_form->imapSecurity(), m_form->imapHost().toStdString()));
    m_smtpClearTextWarning->setVisible(sendsInClearText(m_form->smtpSecurity(), m_form->smtpHost().toStdString()));
    // The check avoids a needless `toggled` signal on the way back to the form.
    if (m_imapIdSwitch->isChecked() != m_form->requiresIMAPID()) m_imapIdSwitch->setChecked(m_form->requiresIMAPID());
    showText(m_replyToField, m_form->replyToAddress());
    showText(m_aliasesField, m_form->senderAliasesText());
    for (QWidget* swatch : m_swatchRow->findChildren<QWidget*>()) swatch->update();
}

QWidget* AddAccountSheet::buildActionBar() {
    auto* bar = new FilledButton([](QPainter& painter, const FilledButton& self) {
        painter.fillRect(self.rect(), VelinTheme::windowCanvas.resolve(self.palette()));
    }, this);
    bar->setObjectName(QStringLiteral("accountSheetActions"));
    bar->setCursor(Qt::ArrowCursor);
    bar->setFocusPolicy(Qt::NoFocus);
    auto* stack = column(bar, 6, QMargins(24, 14, 24, 14));
    m_saveError = new SheetText(QString(), captionFont(), [](const QPalette&) { return kRed(); }, bar, true);
    m_saveError->setObjectName(QStringLiteral("accountSheetSaveError"));
    m_saveError->hide();
    stack->addWidget(m_saveError);
    auto* buttons = new QWidget(bar);
    auto* line = row(buttons, 10);
    m_testButton = new QPushButton(buttons);
    m_testButton->setObjectName(QStringLiteral("accountSheetTest"));
    // Buttons in a QDialog are auto-default unless told otherwise and would take Return when
    // focused. Turned off here and on the cancel button, it leaves Return to the save button, the
    // dialog's default.
    m_testButton->setAutoDefault(false);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The same holds for the save button.
    connect(m_testButton, &QPushButton::clicked, this, [this] { runConnectionTest(); });
    line->addWidget(m_testButton);
    line->addStretch(1);
    m_cancelButton = new QPushButton(buttonText(localized("取消")), buttons);
    m_cancelButton->setObjectName(QStringLiteral("accountSheetCancel"));
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    line->addWidget(m_cancelButton);
    m_saveButton = new QPushButton(buttons);
    m_saveButton->setObjectName(QStringLiteral("accountSheetSave"));
    m_saveButton->setDefault(true);
    QFont strong = m_saveButton->font();
    strong.setWeight(QFont::DemiBold);
    m_saveButton->setFont(strong);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveAndDismiss(); });
    line->addWidget(m_saveButton);
    stack->addWidget(buttons);
    return bar;
}

void AddAccountSheet::refreshActions() {
    const bool canSubmit = m_form->canSubmit();
    // A disabled button is only the visible half; runConnectionTest() and saveAndDismiss() check
    // the same conditions again when they start.
    m_testButton->setEnabled(canSubmit && !m_form->isTesting() && m_form->hasValidSecretForTest());
    m_testButton->setText(buttonText(m_form->isTesting() ? localized("检测中…") : localized("测试连通性")));
    m_testButton->setIcon(m_form->isTesting() ? QIcon()
                                              : SystemSymbol::icon("antenna.radiowaves.left.and.right", secondaryLabel(palette())));
    m_saveButton->setEnabled(canSubmit && !m_form->isSaving());
    m_saveButton->setText(m_form->isSaving() ? QStringLiteral("…") : buttonText(localized("保存并同步")));
    // What assistive technology reads is the text without the doubled sign.
    m_saveButton->setAccessibleName(m_form->isSaving() ? QString() : localized("保存并同步"));
}

QString AddAccountSheet::testedSettingsKey() const {
    // What a connection test depends on: the account's sign-in and servers, and the secret.
    const MailAccount account = m_form->buildAccountModel();
    // The display name, colour, reply address and aliases are left out, so editing them keeps a
    // result on screen. A setting that comes to influence the test has to be added here. The
    // string contains the secret as it is, so keep it out of logs.
    return QStringList{qs(account.emailAddress), qs(account.username), qs(std::string(rawValue(account.authMethod))),
                       qs(account.oauthClientId.value_or(std::string())), qs(account.imapHost),
                       QString::number(account.imapPort), qs(std::string(rawValue(account.imapSecurity))),
                       qs(account.smtpHost), QString::number(account.smtpPort),
                       qs(std::string(rawValue(account.smtpSecurity))), QString::number(account.requiresIMAPID),
                       m_form->serializedSecretToSave().value_or(QString())}
        .join(QChar(0));
}

void AddAccountSheet::dropStaleTestResult() {
    // A result speaks for the settings it tested, never for the ones edited since.
    if (m_form->testResult() && testedSettingsKey() != m_testedKey) m_form->setTestResult(std::nullopt);
}

QCoro::Task<> AddAccountSheet::runConnectionTest() {
    // The shared question flag also keeps a test from starting while the save's question is open,
    // and the other way round, so there is at most one question at a time.
    if (m_form->isTesting() || m_askingClearText || !m_form->canSubmit() || !m_form->hasValidSecretForTest()) co_return;
    // The coroutine can outlast the sheet. After each co_await this pointer has to be checked
    // before any member is touched.
    QPointer<AddAccountSheet> self(this);
    MailAccount account = m_form->buildAccountModel();
    if (sendsSecretInClearText(account)) {
        const bool confirmed = co_await confirmClearTextSecret(ClearTextUse::test);
        // The state is read again because the event loop ran while the question was open.
        if (!self || !confirmed || m_form->isTesting()) co_return;
    }
    m_form->setIsTesting(true);
    // The old result goes at the start, so no card from an earlier test stands beside a running
    // one.
    m_form->setTestResult(std::nullopt);
    const QString secret = m_form->serializedSecretToSave().value_or(QString());
    // Taken before the wait, together with the account and secret that are sent, so the comparison
    // afterwards shows whether the form still describes what was tested.
    const QString key = testedSettingsKey();
    const ConnectionTestResult result = co_await m_accounts.testAccountConnection(account, secret);
    if (!self) co_return;
    m_form->setIsTesting(false);
    // Settings changed while the test ran: its result answers a question nobody asks any more.
    if (testedSettingsKey() != key) co_return;
    m_form->setTestResult(result);
}

bool AddAccountSheet::sendsSecretInClearText(const MailAccount& account) {
    // One unencrypted server is enough to ask, even if the other one is encrypted.
    return sendsInClearText(account.imapSecurity, account.imapHost) || sendsInClearText(account.smtpSecurity, account.smtpHost);
}

QCoro::Task<bool> AddAccountSheet::confirmClearTextSecret(ClearTextUse use) {
    QPointer<AddAccountSheet> self(this);
    // Set before the first wait, so a second click on test or save finds it.
    m_askingClearText = true;
    const bool testing = use == ClearTextUse::test;
    auto* question = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                     testing ? localized("与该服务器的连接未加密，密码将以明文在网络上传输。仍要测试连通性吗？")
                                             : localized("与该服务器的连接未加密，密码将以明文在网络上传输。仍要保存吗？"),
                                     QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("accountSheetClearTextQuestion"));
    QPushButton* go = question->addButton(buttonText(testing ? localized("测试连通性") : localized("保存")), QMessageBox::AcceptRole);
    go->setObjectName(testing ? QStringLiteral("clearTextTest") : QStringLiteral("clearTextSave"));
    QPushButton* cancel = question->addButton(buttonText(localized("取消")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("clearTextCancel"));
    // Return and Escape both choose cancel, so sending the secret unencrypted takes a deliberate
    // click on the other button.
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    QPointer<QMessageBox> asked(question);
    // Owned by the coroutine and not by the box or the sheet, so it can still report when either
    // is destroyed. It is connected before the box opens, so an early end is not missed.
    const auto answered = std::make_unique<BoxSettled>(question);
    // open() returns at once and runs no nested event loop; the wait is the co_await below.
    question->open();
    co_await qCoro(answered.get(), &BoxSettled::settled);
    // The answer is read once the box has finished: it reports its button after that.
    const bool accepted = self && asked && asked->clickedButton() == go;
    if (asked) asked->deleteLater();
    // Reset after a yes as well as a no; without that, neither test nor save could start again in
    // this sheet.
    if (self) m_askingClearText = false;
    co_return accepted;
}

QCoro::Task<> AddAccountSheet::saveAndDismiss() {
    // Behind the privacy lock nobody is there to have asked for it.
    if (m_form->isSaving() || m_askingClearText || !m_form->canSubmit() || m_lock.isLocked()) co_return;
    QPointer<AddAccountSheet> self(this);
    MailAccount account = m_form->buildAccountModel();
    if (sendsSecretInClearText(account)) {
        const bool confirmed = co_await confirmClearTextSecret(ClearTextUse::save);
        // The lock may have come on or another save begun while the question was open, so the
        // opening conditions are checked again.
        if (!self || !confirmed || m_lock.isLocked() || m_form->isSaving()) co_return;
    }
    m_form->setIsSaving(true);
    m_saveError->hide();
    // Without a value the account is saved and its stored secret is kept, which is what an
    // untouched password field of an edited account means.
    const std::optional<QString> secret = m_form->serializedSecretToSave();
    const bool saved = co_await m_accounts.saveAccount(account, secret);
    if (!self) co_return;
    // Comes before the outcome is looked at, so that after a failure the save button works again
    // and the person can retry with the same entries.
    m_form->setIsSaving(false);
    if (saved) {
        accept();
        co_return;
    }
    // The form and a fresh sign-in stay; the accounts area's banner says why, and so does the sheet.
    const auto& notice = m_presentation.bannerNotice();
    // Only an error notice is copied. Without one the line stays hidden, as it was set when the
    // save began.
    if (notice && notice->isError) {
        m_saveError->setText(notice->message);
        m_saveError->show();
    }
}

void AddAccountSheet::setVisible(bool visible) {
    // Under the privacy lock the sheet stays out of sight, with what was typed, until the unlock.
    if (visible && m_lock.isLocked()) {
        // Remembers the wish to be shown; followLock() carries it out on unlock. No show event
        // happens until then, so loading an edited account waits too.
        m_hiddenForLock = true;
        return;
    }
    QDialog::setVisible(visible);
}

void AddAccountSheet::followLock() {
    if (m_lock.isLocked()) {
        // A sheet that is not visible was either not presented yet or is hidden already. Leaving
        // the flag alone here avoids opening, on unlock, a sheet nobody asked for.
        if (!isVisible()) return;
        m_hiddenForLock = true;
        // The question about an unencrypted connection is a window of its own: it goes too.
        for (QMessageBox* box : findChildren<QMessageBox*>(QStringLiteral("accountSheetClearTextQuestion"))) {
            if (!box->isVisible()) continue;
            // Marks the boxes hidden here, so that the unlock brings back just these and not one
            // that has been answered and waits for deletion.
            box->setProperty("hiddenForLock", true);
            // Hiding a QDialog does not emit `finished`, so confirmClearTextSecret() goes on
            // waiting and the question can still be answered after the unlock.
            box->hide();
        }
        QDialog::setVisible(false);
        return;
    }
    // Reached on each lock change that leaves the lock open; without the flag there is nothing to
    // bring back.
    if (!m_hiddenForLock) return;
    m_hiddenForLock = false;
    // The sheet comes first and its question after it, so the question opens over a visible
    // parent.
    QDialog::setVisible(true);
    for (QMessageBox* box : findChildren<QMessageBox*>(QStringLiteral("accountSheetClearTextQuestion"))) {
        if (!box->property("hiddenForLock").toBool()) continue;
        box->setProperty("hiddenForLock", false);
        box->show();
    }
}

} // namespace tessary
