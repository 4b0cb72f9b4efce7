// Handing a calendar invitation to the desktop's calendar application as an .ics file.
#pragma once

#include "Content/CalendarInviteParser.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>

namespace tessary {

// The file name for an invitation's summary (without the unique prefix): "/" and ":" become "-",
// control characters, leading dots and surrounding white space go, at most 48 characters, ".ics".
QString calendarInviteFileName(const std::string& summary);

// Writes the invitation's calendar data to a new file in the private folder "TessaryInvites" and
// asks the desktop to open it (through `open`, QDesktopServices::openUrl by default); true when the
// desktop accepted. The file stays afterwards.
bool importCalendarInviteToMacOS(const CalendarInviteInfo& invite,
                                 const std::function<bool(const QUrl&)>& open = QDesktopServices::openUrl);

} // namespace tessary
