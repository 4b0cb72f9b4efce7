// The header row of a message that carries a calendar invitation: date strip, title, time, place
// and organizer, and the button that hands the invitation to the desktop's calendar.
#pragma once

#include <QWidget>

namespace tessary {

class ReaderContext;

class CalendarInviteCard : public QWidget {
    Q_OBJECT

public:
    CalendarInviteCard(ReaderContext& context, QWidget* parent = nullptr);

private:
    void refresh();

    ReaderContext& m_context;
};

} // namespace tessary
