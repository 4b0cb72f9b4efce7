/*
 * Builds a popup of pickers and switches over the stored list preferences. Data runs in a circle:
 * a control writes its preference through a setter, the preferences signal the change, and a
 * deferred refresh() reads the stored values back into the controls. The controls are thus never
 * the source of truth, and changes made elsewhere show up by the same path. The constructor only
 * creates and connects the widgets; their texts, segments and states are set in refresh(), which
 * it calls at the end. The mark-all button goes through the message actions instead and depends on
 * the list's unread count.
 */
#include "Views/MessageList/MessageListDisplayOptionsPopover.h"

#include "Localization/L10n.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/ListHeaderTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tessary {
namespace {

constexpr int kPadding = 16;
constexpr int kSectionSpacing = 14;
constexpr int kPickerSpacing = 6;
constexpr int kSwitchSpacing = 9;
constexpr int kOptionRowSpacing = 8;
constexpr int kOptionRowMinGap = 6;
constexpr qreal kTitleTextSize = 13;
constexpr qreal kResetTextSize = 11;
constexpr qreal kCaptionTextSize = 11.5;
constexpr qreal kOptionTextSize = 12;
constexpr qreal kMarkAllTextSize = 12;

// Changes one role in a copy of the label's palette. The color is then fixed on the label until
// refresh() sets it again.
void setLabelColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

} // namespace

// ---- MessageListDisplayOptionsPopover

MessageListDisplayOptionsPopover::MessageListDisplayOptionsPopover(PreferencesArea& preferences,
                                                                   const MessageListArea& list,
                                                                   MessageActions& actions, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_preferences(preferences),
      m_list(list), m_actions(actions) {
    // A window of its own: it takes the theme's palette from the column explicitly.
    setAttribute(Qt::WA_WindowPropagation);
    // With the width fixed, adjustSize() in refresh() can change only the height.
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSectionSpacing);

    // Header: symbol and title, then the reset button.
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* icon = new GlyphButton("slider.horizontal.3", kTitleTextSize, [](const QPalette& p) { return primaryColor(p); }, this);
    // The glyph button serves as a plain picture here, so it must not take hover or clicks.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title = new QLabel(this);
    m_title->setFont(systemFont(kTitleTextSize, QFont::Bold));
    m_reset = new PlainTextButton(systemFont(kResetTextSize, QFont::Medium), accentColor, this);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_reset, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(new HairlineDivider(this));

    // Takes the member pointers by reference and fills them in. The inner layout keeps a caption 6
    // from its picker, while the column keeps 14 between sections.
    const auto addPicker = [&](QLabel*& caption, SegmentedPicker*& picker) {
        auto* section = new QVBoxLayout;
        section->setSpacing(kPickerSpacing);
        caption = new QLabel(this);
        caption->setFont(systemFont(kCaptionTextSize, QFont::DemiBold));
        picker = new SegmentedPicker(this);
        section->addWidget(caption);
        section->addWidget(picker);
        column->addLayout(section);
    };
    addPicker(m_densityCaption, m_density);
    addPicker(m_previewCaption, m_preview);
    addPicker(m_primaryLineCaption, m_primaryLine);
    addPicker(m_autoReadCaption, m_autoRead);
    column->addWidget(new HairlineDivider(this));

    auto* switches = new QVBoxLayout;
    switches->setSpacing(kSwitchSpacing);
    // The index is the Switch value, so the rows appear in the order of that enum.
    for (int i = 0; i < switchCount; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(kOptionRowSpacing);
        m_switchLabels[i] = new QLabel(this);
        m_switchLabels[i]->setFont(systemFont(kOptionTextSize));
        m_switchLabels[i]->setWordWrap(true);
        m_switches[i] = new ToggleSwitch(this);
        row->addWidget(m_switchLabels[i], 1, Qt::AlignVCenter);
        // The row spacing of 8 is cut by 6 - 8 = -2, which leaves the gap of 6 between label and
        // switch.
        row->addSpacing(kOptionRowMinGap - kOptionRowSpacing);
        row->addWidget(m_switches[i], 0, Qt::AlignVCenter);
        switches->addLayout(row);
    }
    column->addLayout(switches);

    m_markAllDivider = new HairlineDivider(this);
    m_markAll = new QPushButton(this);
    m_markAll->setFont(systemFont(kMarkAllTextSize, QFont::Medium));
    m_markAll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_markAllDivider);
    column->addWidget(m_markAll);

    // Each control writes its preference at once.
    connect(m_density, &SegmentedPicker::activated, this, [this](int index) {
        // The index counts through allCases, the same sequence refresh() builds the segments from,
        // so the two have to stay in step.
        m_preferences.setListDensity(allCases<ListDensity>()[size_t(index)]);
    });
    // The segment index is itself the number of preview lines, 0 to 3.
    connect(m_preview, &SegmentedPicker::activated, this, [this](int index) { m_preferences.setListPreviewLines(index); });
    connect(m_primaryLine, &SegmentedPicker::activated, this,
            [this](int index) { m_preferences.setListSubjectFirst(index == 1); });
    connect(m_autoRead, &SegmentedPicker::activated, this, [this](int index) {
        m_preferences.setAutoMarkReadDelay(allCases<AutoMarkReadDelay>()[size_t(index)]);
    });
    // The switches listen to clicked, which setChecked() does not emit. refresh() can therefore
    // set them without writing the value back to the preferences; toggled would fire there too.
    connect(m_switches[groupByDate], &QAbstractButton::clicked, this,
            [this](bool on) { m_preferences.setGroupListByDate(on); });
    connect(m_switches[foldConversations], &QAbstractButton::clicked, this,
            [this](bool on) { m_preferences.setGroupByConversation(on); });
    connect(m_switches[senderAvatars], &QAbstractButton::clicked, this,
            [this](bool on) { m_preferences.setShowListAvatars(on); });
    connect(m_switches[smartPills], &QAbstractButton::clicked, this,
            [this](bool on) { m_preferences.setShowListSmartHighlights(on); });
    connect(m_switches[accountBadge], &QAbstractButton::clicked, this,
            [this](bool on) { m_preferences.setShowListAccountBadge(on); });
    connect(m_reset, &QAbstractButton::clicked, this, &MessageListDisplayOptionsPopover::resetDefaults);
    connect(m_markAll, &QAbstractButton::clicked, this, [this] { m_actions.markAllVisibleUnreadAsRead(); });

    // The delay before a message is marked read is read in refresh() as well, so both preference
    // signals are needed, along with the list's own for the unread count.
    for (auto signal : {&PreferencesArea::listChanged, &PreferencesArea::readingChanged})
        connect(&preferences, signal, this, &MessageListDisplayOptionsPopover::scheduleRefresh);
    connect(&list, &MessageListArea::changed, this, &MessageListDisplayOptionsPopover::scheduleRefresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &MessageListDisplayOptionsPopover::scheduleRefresh);
    refresh();
}

// Requests are gathered: the eight setters of resetDefaults() do not each need a refresh of their
// own.
void MessageListDisplayOptionsPopover::scheduleRefresh() { m_refresh.request(); }

// Only writes preferences; the controls follow through the change signals, like after any other
// edit.
void MessageListDisplayOptionsPopover::resetDefaults() {
    // The read-on-select choice is left as it is.
    m_preferences.setListDensity(ListDensity::comfortable);
    m_preferences.setListPreviewLines(1);
    m_preferences.setGroupListByDate(true);
    m_preferences.setGroupByConversation(false);
    m_preferences.setShowListAvatars(false);
    m_preferences.setShowListSmartHighlights(false);
    m_preferences.setShowListAccountBadge(true);
    m_preferences.setListSubjectFirst(false);
}

void MessageListDisplayOptionsPopover::refresh() {
    const QPalette& p = palette();
    m_title->setText(headertext::displayOptionsTitle());
    m_reset->setText(headertext::resetDefaults());
    // The new text may be wider or narrower, so the header layout is told to ask for the button's
    // size again.
    m_reset->updateGeometry();

    m_densityCaption->setText(headertext::densityCaption());
    QStringList densities;
    for (ListDensity density : allCases<ListDensity>()) densities << localizedTitle(density);
    m_density->setSegments(densities);
    // Index 0 stands for comfortable and 1 for any other density, so comfortable has to be the
    // first of allCases for the right segment to light up.
    m_density->setSelectedIndex(m_preferences.listDensity() == ListDensity::comfortable ? 0 : 1);
    m_density->setAccessibleName(m_densityCaption->text());

    m_previewCaption->setText(headertext::previewCaption());
    m_preview->setSegments({headertext::previewSegment(0), headertext::previewSegment(1), headertext::previewSegment(2),
                            headertext::previewSegment(3)});
    // Only the shown selection is clamped: a stored 7 lights the last segment and a stored -1 the
    // first, while the preference keeps its value.
    m_preview->setSelectedIndex(std::clamp(m_preferences.listPreviewLines(), 0, 3));
    m_preview->setAccessibleName(m_previewCaption->text());

    m_primaryLineCaption->setText(headertext::primaryLineCaption());
    m_primaryLine->setSegments({headertext::senderFirst(), headertext::subjectFirst()});
    m_primaryLine->setSelectedIndex(m_preferences.listSubjectFirst() ? 1 : 0);
    m_primaryLine->setAccessibleName(m_primaryLineCaption->text());

    m_autoReadCaption->setText(headertext::autoReadCaption());
    QStringList delays;
    int delayIndex = 0;
    for (AutoMarkReadDelay delay : allCases<AutoMarkReadDelay>()) {
        // Before the append, the size of the list equals the index this delay is about to get: for
        // the third delay it is 2. If no delay matches, the first segment stays selected.
        if (delay == m_preferences.autoMarkReadDelay()) delayIndex = int(delays.size());
        delays << localizedShortLabel(delay);
    }
    m_autoRead->setSegments(delays);
    m_autoRead->setSelectedIndex(delayIndex);
    m_autoRead->setAccessibleName(m_autoReadCaption->text());

    for (QLabel* caption : {m_densityCaption, m_previewCaption, m_primaryLineCaption, m_autoReadCaption})
        setLabelColor(caption, secondaryLabel(p));

    // Both arrays are read by Switch value, so their entries must keep the order of that enum. A
    // new switch needs an entry in each, and a connection in the constructor.
    const QString switchTexts[switchCount] = {headertext::groupByDateSwitch(), headertext::foldConversationsSwitch(),
                                              headertext::senderAvatarsSwitch(), headertext::smartPillsSwitch(),
                                              headertext::accountBadgeSwitch()};
    const bool switchValues[switchCount] = {m_preferences.groupListByDate(), m_preferences.groupByConversation(),
                                            m_preferences.showListAvatars(), m_preferences.showListSmartHighlights(),
                                            m_preferences.showListAccountBadge()};
    for (int i = 0; i < switchCount; ++i) {
        m_switchLabels[i]->setText(switchTexts[i]);
        setLabelColor(m_switchLabels[i], primaryColor(p));
        m_switches[i]->setChecked(switchValues[i]);
        m_switches[i]->setAccessibleName(switchTexts[i]);
    }

    // With nothing unread, the button and the divider above it both go, so no line is left hanging
    // at the bottom.
    const std::int64_t unread = m_list.unreadInCurrentList();
    m_markAllDivider->setVisible(unread >= 1);
    m_markAll->setVisible(unread >= 1);
    m_markAll->setText(headertext::markAllUnreadButton(unread));
    m_markAll->setIcon(SystemSymbol::icon("envelope.open", primaryColor(p), 14));
    // Wrapped labels in another language or a hidden mark-all row change the height needed. While
    // the popover is closed there is no need to resize it.
    if (isVisible()) adjustSize();
}

void MessageListDisplayOptionsPopover::paintEvent(QPaintEvent*) {
    // Without a compositor a popup cannot be see-through, so its corners stay square.
    QPainter painter(this);
    const QPalette& p = palette();
    painter.fillRect(rect(), p.color(QPalette::Window));
    painter.setPen(VelinTheme::strongHairline.resolve(p));
    // Insetting by half a pixel centers the one-pixel line inside the edge: at a width of 288 the
    // sides run at 0.5 and 287.5, so no half of the stroke is cut off.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Emitted on every hide, whether a click outside or a call in code caused it.
void MessageListDisplayOptionsPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit dismissed();
}

void MessageListDisplayOptionsPopover::mousePressEvent(QMouseEvent* event) {
    // A popup sees the press that closes it; a press on the button that opened it only closes it.
    if (!rect().contains(event->position().toPoint()) && m_dismissingButton) {
        // The button belongs to another window, so both the press and the button's rectangle are
        // compared in global coordinates.
        const QPoint global = event->globalPosition().toPoint();
        const QRect button(m_dismissingButton->mapToGlobal(QPoint(0, 0)), m_dismissingButton->size());
        // Set or cleared on each outside press: on the button, Qt must not replay the press after
        // closing; anywhere else it may, even if an earlier press had set the attribute.
        setAttribute(Qt::WA_NoMouseReplay, button.contains(global));
    }
    // The base class closes a popup on a press outside it, so the attribute has to be in place
    // before this call.
    QWidget::mousePressEvent(event);
}

} // namespace tessary
