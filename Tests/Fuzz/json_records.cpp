// Stored JSON records: json::parse, then every model's fromJson. A bad record may only fail with
// JsonDecodeError (anything else escapes and is reported); a record that decodes writes back and
// reads again to the same value, and its writers never throw.
#include "FuzzSupport.h"
#include "Models/MailAccount.h"
#include "Models/MailContact.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "Models/MailRule.h"
#include "Models/MailSignature.h"
#include "Models/MailTemplate.h"
#include "Models/OutgoingMessage.h"
#include "Models/SavedSearchView.h"
#include "Platform/Json.h"

namespace {

// Decodes one model from the JSON, writes it, parses that text and decodes it again, then compares
// the two values with the model's own ==. Form is empty for models whose fromJson and toJson take
// no date form, and holds one JsonDateForm for the others.
template <typename T, typename... Form> void tryRecord(const tessary::Json& json, Form... form) {
    std::optional<T> value;
    try {
        value = T::fromJson(json, form...);
    } catch (const tessary::JsonDecodeError&) {
        // Refusing the first record is a normal outcome, so only this first decode sits inside the
        // try.
        return;
    }
    tessary::Json written = value->toJson(form...);
    (void)tessary::json::writeCompact(written);
    (void)tessary::json::writePretty(written);
    auto reparsed = tessary::json::parse(tessary::json::writeCompact(written));
    if (!reparsed)
        fuzz::fail("written record does not parse", tessary::json::writeCompact(written));
    // Outside the try on purpose: a JsonDecodeError here means the model refuses its own output,
    // and it escapes to be reported. The same form is passed to both reads and the write, as dates
    // must be read the way they were written.
    T again = T::fromJson(*reparsed, form...);
    if (!(again == *value))
        fuzz::fail("record changed on a write and read", tessary::json::writeCompact(written));
}

// The two forms are separate round trips over the same JSON, so a record refused in one is still
// tried in the other.
template <typename T> void tryBothDateForms(const tessary::Json& json) {
    tryRecord<T>(json, tessary::JsonDateForm::referenceDateSeconds);
    tryRecord<T>(json, tessary::JsonDateForm::iso8601);
}

} // namespace

// Input that does not parse as JSON ends the run early. Otherwise the one parsed value is offered
// to each model whatever its shape, and a model that refuses it does not keep the next from
// trying.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto json = tessary::json::parse(fuzz::textOf(data, size));
    if (!json)
        return 0;
    (void)tessary::json::writeCompact(*json);
    (void)tessary::json::writePretty(*json);
    tryRecord<tessary::EmailAddress>(*json);
    tryRecord<tessary::MailAttachment>(*json);
    tryRecord<tessary::MailFolder>(*json);
    tryRecord<tessary::OutgoingAttachment>(*json);
    tryRecord<tessary::OutgoingMessage>(*json);
    tryBothDateForms<tessary::MailMessage>(*json);
    tryBothDateForms<tessary::MailAccount>(*json);
    tryBothDateForms<tessary::MailContact>(*json);
    tryBothDateForms<tessary::MailRule>(*json);
    tryBothDateForms<tessary::MailSignature>(*json);
    tryBothDateForms<tessary::MailTemplate>(*json);
    tryBothDateForms<tessary::SavedSearchView>(*json);
    tryBothDateForms<tessary::ScheduledSendJob>(*json);
    return 0;
}
