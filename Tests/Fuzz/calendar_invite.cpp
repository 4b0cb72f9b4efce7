// iCalendar attachments: never throws; any text with BEGIN:VEVENT gives a result holding the bytes.
#include "FuzzSupport.h"
#include "Content/CalendarInviteParser.h"

// Hands the raw bytes to the calendar parser and checks a result only when there is one, so a
// refused input passes. The byte comparison holds for every result; the text fields must be UTF-8
// only when the whole input was.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessary::Bytes ics(data, data + size);
    auto info = tessary::CalendarInviteParser::parse(ics);
    if (info) {
        if (info->rawICSData != ics)
            fuzz::fail("rawICSData differs from the input", fuzz::textOf(data, size));
        if (tessary::text::isValidUtf8(fuzz::textOf(data, size))) {
            fuzz::requireUtf8("summary", info->summary);
            if (info->location)
                fuzz::requireUtf8("location", *info->location);
            if (info->organizer)
                fuzz::requireUtf8("organizer", *info->organizer);
        }
    }
    return 0;
}
