/*
 * Shows one calendar invitation as a card and hands it to the desktop's calendar. build() makes
 * the empty widgets once. After that an invitation comes in through display(), which keeps it in
 * m_invite and has applyTexts() write it into the labels, so build() has to run before either of
 * them. The reader's card takes its invitation from the context at each refresh, the other kind is
 * given one at construction. A click runs m_onImport; in the reader's card this starts a coroutine
 * that looks up the calendar application and writes the file on worker threads, then opens it and
 * shows a banner.
 */
#include "Views/Reader/CalendarInviteCard.h"

#include "Localization/L10n.h"
#include "Localization/LocalTime.h"
#include "Localization/MailDateFormatter.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ViewModelTasks.h"
#include "Views/DesignSystem/AttachmentIconStyle.h"
#include "Views/DesignSystem/CalendarInviteImport.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/MessageFileOperations.h"
#include "Views/DesignSystem/OneLineLabel.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderContext.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;

constexpr int kSpacing = 14;
constexpr QMargins kPadding(14, 11, 14, 11);
constexpr qreal kRadius = 11;
constexpr double kFillOpacity = 0.06;
constexpr double kBorderOpacity = 0.24;
constexpr QSize kDateBoxSize(40, 42);
constexpr qreal kDateBoxRadius = 8;
constexpr qreal kMonthTextSize = 9.5;
constexpr qreal kMonthStripPadding = 2;
constexpr double kMonthStripOpacity = 0.88;
constexpr qreal kDayTextSize = 16;
constexpr int kColumnSpacing = 3;
constexpr int kTitleSpacing = 6;
constexpr qreal kTagTextSize = 10;
constexpr QMargins kTagPadding(6, 1, 6, 2); // 1.5 points above and below
constexpr double kTagFillOpacity = 0.12;
constexpr qreal kTitleTextSize = 13.5;
constexpr qreal kTimeTextSize = 11.5;
constexpr qreal kPlaceTextSize = 11;
constexpr int kPlaceSpacing = 12;
constexpr int kIconGap = 4;
constexpr int kMinimumGap = 8;

QColor secondary(const QPalette& pal) { return secondaryLabel(pal); }

// The calendar page: the month on a red strip over the day of the month.
class DateBox : public QWidget {
public:
    // The fixed size keeps the row's layout from stretching the page; month and day are centred
    // inside it, whatever their length.
    explicit DateBox(QWidget* parent) : QWidget(parent) { setFixedSize(kDateBoxSize); }
    void setTexts(QString month, QString day) {
        m_month = std::move(month);
        m_day = std::move(day);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel outline on whole pixels: a 40 by 42 widget gets
        // a frame from 0.5 to 39.5 across and from 0.5 to 41.5 down.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = continuousRoundedRect(frame, kDateBoxRadius);
        const QFont monthFont = systemFont(kMonthTextSize, QFont::Bold);
        // The strip's height follows the font, and the day gets what is left of the frame. With a
        // month font 12 high the strip is 12 + 2 * 2 = 16, and the day has 41 - 16 = 25.
        const qreal stripHeight = QFontMetricsF(monthFont).height() + 2 * kMonthStripPadding;
        const QRectF strip(frame.left(), frame.top(), frame.width(), stripHeight);
        const QRectF day(frame.left(), strip.bottom(), frame.width(), frame.bottom() - strip.bottom());
        // The clip rounds the corners of the two fills and is lifted again before the outline: the
        // pen is centred on the path, so under the clip its outer half would be cut away.
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(day, VelinTheme::paperSurface.resolve(palette()));
        painter.fillRect(strip, withOpacity(AttachmentIconStyle::color(AttachmentIconStyle::Tint::red, palette()),
                                            kMonthStripOpacity));
        painter.restore();
        painter.setFont(monthFont);
        painter.setPen(Qt::white);
        painter.drawText(strip, Qt::AlignCenter, m_month);
        QFont dayFont = systemFont(kDayTextSize, QFont::Bold, FontDesign::rounded);
        painter.setFont(dayFont);
        painter.setPen(primaryColor(palette()));
        painter.drawText(day, Qt::AlignCenter, m_day);
        painter.setPen(QPen(VelinTheme::strongHairline.resolve(palette()), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }

private:
    QString m_month;
    QString m_day;
};

QLabel* iconLabel(QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return icon;
}

OneLineLabel* lineLabel(const QFont& font, QWidget* parent) {
    auto* label = new OneLineLabel(parent);
    label->setFont(font);
    return label;
}

// An icon and a one-line text side by side.
QWidget* iconAndText(QLabel*& icon, OneLineLabel*& text, const QFont& font, QWidget* parent) {
    // Icon and text share a parent widget so that applyTexts() can hide both with one call. The
    // two reference parameters are the caller's own pointers and are set here.
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kIconGap);
    icon = iconLabel(item);
    text = lineLabel(font, item);
    row->addWidget(icon);
    row->addWidget(text, 1);
    return item;
}

// Gives the label a text colour of its own, which then no longer follows the card's palette; this
// is why changeEvent() has to run applyTexts() again.
void tint(QLabel* label, const QColor& color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

void setIcon(QLabel* label, std::string_view symbol, const QColor& color, qreal textSize) {
    // The icon is a little larger than its text and rounded up to whole pixels: 11.5 * 1.15 =
    // 13.225 gives 14, and 11 * 1.15 = 12.65 gives 13.
    const int side = int(std::ceil(textSize * 1.15));
    label->setPixmap(SystemSymbol::icon(symbol, color, side).pixmap(side, side));
}

// The format is made at the first call and kept. Its locale is fixed to Chinese, so the language
// of the interface does not change it: 5 March 2024 reads 2024年3月5日（全天）.
const MailDateFormatter::DateFormat& allDayFormat() {
    static const MailDateFormatter::DateFormat format{QLocale(QLocale::Chinese, QLocale::China),
                                                      u"yyyy年M月d日（全天）"_s};
    return format;
}
const MailDateFormatter::DateFormat& endTimeFormat() {
    static const MailDateFormatter::DateFormat format{QLocale(QLocale::Chinese, QLocale::China), u"HH:mm"_s};
    return format;
}
const MailDateFormatter::DateFormat& monthFormat() {
    static const MailDateFormatter::DateFormat format{QLocale(QLocale::Chinese, QLocale::China), u"M月"_s};
    return format;
}

// A field that is there but empty counts as missing, so no icon is left standing beside an empty
// line.
bool isPresent(const std::optional<std::string>& text) { return text && !text->empty(); }

} // namespace

QCoro::Task<bool> handCalendarInviteToDesktop(CalendarInviteInfo invite) {
    // Asking the desktop first: without a calendar application the file would be opened by
    // whatever takes plain text, or by nothing at all.
    auto lookup = [] { return MessageFiles::desktopHandoff().defaultApplication(u"text/calendar"_s); };
    const QString handler = co_await onWorker(lookup);
    if (handler.isEmpty())
        co_return false;
    // The file is written on the worker pool; the desktop is asked from the GUI thread.
    auto write = [invite] {
        // The callback does not open the file, it only keeps the address and reports success; the
        // opening follows below, once the worker is done. If the callback is not called, `written`
        // stays empty and the result is false without asking the desktop.
        std::optional<QUrl> written;
        importCalendarInviteToMacOS(invite, [&written](const QUrl& url) {
            written = url;
            return true;
        });
        return written;
    };
    const std::optional<QUrl> file = co_await onWorker(write);
    co_return file && MessageFiles::desktopHandoff().open(*file);
}

QString calendarInviteOpenedBanner(const std::string& summary) {
    return L10n::shared().t(u"已调用默认日历应用打开会议邀请「%1」"_s, QString::fromStdString(summary));
}

QString calendarInviteFailedBanner() { return u"无法调用默认日历应用打开该 .ics 文件"_s; }

QCoro::Task<> importCalendarInvite(PresentationArea& presentation, CalendarInviteInfo invite) {
    // The area can be destroyed while the coroutine waits. The guarded pointer is then null, so
    // after the co_await only `self` may be used, not the reference.
    QPointer<PresentationArea> self(&presentation);
    const bool accepted = co_await handCalendarInviteToDesktop(invite);
    if (!self)
        co_return;
    if (accepted)
        self->showBanner(calendarInviteOpenedBanner(invite.summary));
    else
        self->showBanner(calendarInviteFailedBanner(), true);
}

CalendarInviteCard::CalendarInviteCard(ReaderContext& context, QWidget* parent) : QWidget(parent), m_context(&context) {
    // The invitation is read at the click, not at construction, so the one on display is imported.
    // The coroutine takes it by value: a refresh that replaces m_invite meanwhile does not disturb
    // an import under way.
    m_onImport = [this] {
        if (m_invite && m_context)
            importCalendarInvite(m_context->presentation(), *m_invite);
    };
    build();
    hide();
    connect(&context, &ReaderContext::refreshed, this, &CalendarInviteCard::refresh);
    refresh();
}

CalendarInviteCard::CalendarInviteCard(CalendarInviteInfo invite, std::function<void()> onImport, QWidget* parent)
    : QWidget(parent), m_onImport(std::move(onImport)) {
    // This card has no context: m_context stays null, and refresh() must not be called on it. It
    // therefore listens for language changes itself, and display() runs last because it needs the
    // widgets of build().
    build();
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &CalendarInviteCard::applyTexts);
    display(std::move(invite));
}

QString CalendarInviteCard::formattedTimeRange(const CalendarInviteInfo& invite) {
    if (!invite.startDate)
        return u"时间详见日历邀请"_s;
    // For an all-day invitation the end is not looked at, and no time of day is shown.
    if (invite.isAllDay)
        return allDayFormat().string(*invite.startDate);
    const QString start = MailDateFormatter::fullDateTime(*invite.startDate);
    if (!invite.endDate)
        return start;
    // The days are compared in local time. From 14:00 to 15:00 on one day, the end is just 15:00;
    // from 23:30 to 00:30 the date changes, so the end carries its full date as well.
    const bool sameDay = localTime::moment(*invite.startDate).date() == localTime::moment(*invite.endDate).date();
    return start + u" – "_s +
           (sameDay ? endTimeFormat().string(*invite.endDate) : MailDateFormatter::fullDateTime(*invite.endDate));
}

QString CalendarInviteCard::monthAbbrev(const CalendarInviteInfo& invite) {
    return invite.startDate ? monthFormat().string(*invite.startDate) : u"ICS"_s;
}

QString CalendarInviteCard::dayText(const CalendarInviteInfo& invite) {
    return invite.startDate ? QString::number(localTime::moment(*invite.startDate).date().day()) : u"📅"_s;
}

// Defined here because the header merely declares OneLineLabel; turning it into its base QLabel
// needs the whole class.
QLabel* CalendarInviteCard::titleLabel() const { return m_title; }
QLabel* CalendarInviteCard::timeLabel() const { return m_time; }
QLabel* CalendarInviteCard::locationLabel() const { return m_location; }
QLabel* CalendarInviteCard::organizerLabel() const { return m_organizer; }
QAbstractButton* CalendarInviteCard::importButton() const { return m_import; }

// Lays out date box, text column and button from left to right, all without texts. The column has
// the stretch, so spare width goes to the texts and not to the date box or the button.
void CalendarInviteCard::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding);
    row->setSpacing(kSpacing);

    m_dateBox = new DateBox(this);
    row->addWidget(m_dateBox, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(kColumnSpacing);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(kTitleSpacing);
    auto* tagSurface = new ShapeSurface(
        -1, [](const QPalette& pal) { return withOpacity(accentColor(pal), kTagFillOpacity); }, {}, this);
    auto* tagLayout = new QHBoxLayout(tagSurface);
    tagLayout->setContentsMargins(kTagPadding);
    m_tag = new QLabel(tagSurface);
    m_tag->setFont(systemFont(kTagTextSize, QFont::DemiBold));
    tagLayout->addWidget(m_tag);
    tagSurface->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    titleLine->addWidget(tagSurface, 0, Qt::AlignVCenter);
    m_title = lineLabel(systemFont(kTitleTextSize, QFont::DemiBold), this);
    m_title->setObjectName(u"inviteTitle"_s);
    titleLine->addWidget(m_title, 1, Qt::AlignVCenter);
    column->addLayout(titleLine);

    column->addWidget(iconAndText(m_clockIcon, m_time, systemFont(kTimeTextSize), this));

    auto* place = new QHBoxLayout;
    place->setSpacing(kPlaceSpacing);
    m_locationItem = iconAndText(m_pinIcon, m_location, systemFont(kPlaceTextSize), this);
    m_organizerItem = iconAndText(m_personIcon, m_organizer, systemFont(kPlaceTextSize), this);
    place->addWidget(m_locationItem, 0);
    place->addWidget(m_organizerItem, 0);
    place->addStretch(1);
    column->addLayout(place);
    row->addLayout(column, 1);

    // This comes on top of the row's spacing, so texts and button stay 14 + 8 = 22 apart.
    row->addSpacing(kMinimumGap);
    m_import = new ShapeButton(QString(), ButtonLooks::bordered(true, true, "calendar.badge.plus"), this);
    m_import->setObjectName(u"importInvite"_s);
    connect(m_import, &QAbstractButton::clicked, this, [this] {
        // The second constructor may be given an empty function, and calling one would throw.
        if (m_onImport)
            m_onImport();
    });
    row->addWidget(m_import, 0, Qt::AlignVCenter);
}

// Needs m_context, which only the first constructor sets. Without an analysis the card is given no
// invitation, and a click on its button then does nothing.
void CalendarInviteCard::refresh() {
    const ReaderAnalysis* analysis = m_context->analysis();
    display(analysis ? analysis->content->invite : std::nullopt);
}

void CalendarInviteCard::display(const std::optional<CalendarInviteInfo>& invite) {
    m_invite = invite;
    applyTexts();
}

// Can be run again at any time, and is, after a new invitation, a language change or a palette
// change. What does not depend on the invitation comes first, so it is brought up to date even
// when there is none.
void CalendarInviteCard::applyTexts() {
    const L10n& l10n = L10n::shared();
    const QPalette& pal = palette();
    m_tag->setText(l10n.t(u"日历邀请"_s));
    tint(m_tag, accentColor(pal));
    for (QLabel* label : {static_cast<QLabel*>(m_time), static_cast<QLabel*>(m_location),
                          static_cast<QLabel*>(m_organizer)})
        tint(label, secondary(pal));
    tint(m_title, primaryColor(pal));
    setIcon(m_clockIcon, "clock", secondary(pal), kTimeTextSize);
    setIcon(m_pinIcon, "mappin.and.ellipse", secondary(pal), kPlaceTextSize);
    setIcon(m_personIcon, "person", secondary(pal), kPlaceTextSize);
    m_import->setText(l10n.t(u"导入日历"_s));
    m_import->updateGeometry();
    if (!m_invite)
        return;
    const CalendarInviteInfo& invite = *m_invite;
    // The header knows the date box as a plain QWidget because its class is local to this file;
    // build() puts nothing else there, so the cast holds.
    static_cast<DateBox*>(m_dateBox)->setTexts(monthAbbrev(invite), dayText(invite));
    m_title->setFullText(QString::fromStdString(invite.summary));
    m_time->setFullText(formattedTimeRange(invite));
    m_locationItem->setVisible(isPresent(invite.location));
    // The text is cleared when the place is missing, so that the place of the message shown before
    // does not stay in the label. The organizer below is treated alike, without leaving its prefix
    // behind.
    m_location->setFullText(invite.location ? QString::fromStdString(*invite.location) : QString());
    m_organizerItem->setVisible(isPresent(invite.organizer));
    m_organizer->setFullText(
        invite.organizer ? l10n.t(u"组织者：%1"_s, QString::fromStdString(*invite.organizer)) : QString());
}

void CalendarInviteCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor(palette());
    paintRoundedRect(painter, QRectF(rect()), kRadius, withOpacity(accent, kFillOpacity),
                     withOpacity(accent, kBorderOpacity));
}

void CalendarInviteCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Tints and icon pixmaps were made from the old palette's colours and have to be made again.
    if (event->type() == QEvent::PaletteChange)
        applyTexts();
}

} // namespace tessary
