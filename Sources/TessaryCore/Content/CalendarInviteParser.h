// Meeting invitations: the first VEVENT of an iCalendar attachment (or of iCalendar text in the
// text body), read for the invitation card.
#pragma once

#include "Models/MailMessage.h"
#include "Platform/Bytes.h"
#include "Platform/Date.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

namespace tessary {

struct CalendarInviteInfo {
    std::string id; // new for every parse
    std::string summary;
    std::optional<Date> startDate;
    std::optional<Date> endDate;
    bool isAllDay = false;
    std::optional<std::string> location;
    std::optional<std::string> organizer;
    Bytes rawICSData; // exactly the bytes that were parsed

    bool operator==(const CalendarInviteInfo&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CalendarInviteInfo& info);

namespace CalendarInviteParser {

// The first calendar attachment that holds an event, else an event in the text body.
std::optional<CalendarInviteInfo> extract(const MailMessage& message);

// Absent when the bytes hold no "BEGIN:VEVENT"; otherwise always a result.
std::optional<CalendarInviteInfo> parse(const Bytes& icsData);

} // namespace CalendarInviteParser

} // namespace tessary

template <> struct std::hash<tessary::CalendarInviteInfo> {
    std::size_t operator()(const tessary::CalendarInviteInfo& info) const noexcept;
};
