// The header row of a message that carries a calendar invitation: date box, title, time, place
// and organizer, and the button that hands the invitation to the desktop's calendar.
#pragma once

#include "Content/CalendarInviteParser.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace tessary {

class OneLineLabel;
class PresentationArea;
class ReaderContext;

// Hands the invitation to the desktop's default calendar application as an .ics file (written on
// the worker pool); true when the desktop took it. Without a default application for
// text/calendar it writes nothing and gives false.
QCoro::Task<bool> handCalendarInviteToDesktop(CalendarInviteInfo invite);
// The banners of the two outcomes; they read in Chinese in every language.
QString calendarInviteOpenedBanner(const std::string& summary);
QString calendarInviteFailedBanner();
// Hands the invitation over and reports the outcome in the presentation's banner.
QCoro::Task<> importCalendarInvite(PresentationArea& presentation, CalendarInviteInfo invite);

class CalendarInviteCard : public QWidget {
    Q_OBJECT

public:
    // The reader's card: it shows the shown message's invitation (the header shows and hides the
    // row) and imports it with importCalendarInvite.
    CalendarInviteCard(ReaderContext& context, QWidget* parent = nullptr);
    // A card for one invitation whose button calls `onImport`.
    CalendarInviteCard(CalendarInviteInfo invite, std::function<void()> onImport, QWidget* parent = nullptr);

    // The time line: "时间详见日历邀请" without a start; the Chinese all-day date; else the start's
    // full date and time, then " – " and the end's time (same day) or full date and time.
    static QString formattedTimeRange(const CalendarInviteInfo& invite);
    // The month strip: "ICS" without a start, else the start's month as "M月".
    static QString monthAbbrev(const CalendarInviteInfo& invite);
    // The day of the month of the start, "📅" without a start.
    static QString dayText(const CalendarInviteInfo& invite);

    const std::optional<CalendarInviteInfo>& invite() const { return m_invite; }
    QLabel* tagLabel() const { return m_tag; }
    QLabel* titleLabel() const;
    QLabel* timeLabel() const;
    QLabel* locationLabel() const;
    QLabel* organizerLabel() const;
    QAbstractButton* importButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void refresh();
    void display(const std::optional<CalendarInviteInfo>& invite);
    void applyTexts();

    ReaderContext* m_context = nullptr;
    std::function<void()> m_onImport;
    std::optional<CalendarInviteInfo> m_invite;
    QWidget* m_dateBox = nullptr;
    QLabel* m_tag = nullptr;
    OneLineLabel* m_title = nullptr;
    OneLineLabel* m_time = nullptr;
    QWidget* m_locationItem = nullptr;
    OneLineLabel* m_location = nullptr;
    QWidget* m_organizerItem = nullptr;
    OneLineLabel* m_organizer = nullptr;
    QLabel* m_clockIcon = nullptr;
    QLabel* m_pinIcon = nullptr;
    QLabel* m_personIcon = nullptr;
    QAbstractButton* m_import = nullptr;
};

} // namespace tessary
