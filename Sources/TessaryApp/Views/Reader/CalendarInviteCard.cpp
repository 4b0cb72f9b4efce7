#include "Views/Reader/CalendarInviteCard.h"

#include "Views/Reader/ReaderContext.h"

namespace tessary {

CalendarInviteCard::CalendarInviteCard(ReaderContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    hide();
    connect(&context, &ReaderContext::refreshed, this, &CalendarInviteCard::refresh);
}

void CalendarInviteCard::refresh() {}

} // namespace tessary
