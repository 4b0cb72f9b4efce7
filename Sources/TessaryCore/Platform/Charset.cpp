// ICU converters with stop-on-error callbacks, so an undecodable byte is reported, never replaced.
#include "Platform/Charset.h"

#include "Platform/Text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>

#include <limits>
#include <memory>
#include <vector>

namespace tessary::charset {

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed open is never passed to
// ucnv_close.
struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Decodes the whole input or nothing: one undecodable byte gives nullopt, never a partial text.
// Empty input is a success and gives an empty string.
std::optional<std::string> convertStrict(UConverter* converter, std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU's default callback would put a substitution character in place of bad input; with this
    // one the conversion ends with a failure status instead.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    if (bytes.empty())
        return std::string();
    // ICU counts in 32-bit lengths.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 2 - 16))
        return std::nullopt;

    // Two UTF-16 units per input byte covers every charset ICU ships; overflow is retried below.
    std::u16string units(bytes.size() * 2 + 16, u'\0');
    // Run up to twice. The status must be cleared each time, because ICU functions return at once
    // when they are handed a failure from an earlier call.
    auto run = [&](std::u16string& target) {
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        // The casts cannot overflow on the first run: at most 1073741807 bytes pass the limit
        // above, which makes a buffer of 2147483630 units, below the int32_t maximum of
        // 2147483647.
        return ucnv_toUChars(converter, reinterpret_cast<UChar*>(target.data()), static_cast<int32_t>(target.size()),
                             bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    };
    int32_t length = run(units);
    // On overflow ICU still returns the full length needed, so the second run has a buffer that
    // fits, with one unit more for the terminator.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        units.assign(static_cast<std::size_t>(length) + 1, u'\0');
        length = run(units);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    // Cuts off the unused tail: three ASCII bytes get a buffer of 22 units but fill only 3, and
    // the rest would otherwise become NUL characters in the result.
    units.resize(static_cast<std::size_t>(length));
    return text::fromUtf16(units);
}

// Copies the name because a string_view need not end in NUL, which ucnv_open relies on.
ConverterPtr openConverter(std::string_view name) {
    std::string owned(name);
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(owned.c_str(), &status));
    // An ambiguous alias is only a warning: ICU still opens its preferred converter.
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

// Accepts only names that ICU lists under the IANA or MIME standard, trying them in that order,
// and opens the converter they belong to. Aliases known to ICU alone give null here, although
// openConverter would take them.
ConverterPtr openRegistered(std::string_view name) {
    if (name.empty())
        return nullptr;
    std::string owned(name);
    for (const char* standard : {"IANA", "MIME"}) {
        // A fresh status for each standard, so that a failure under IANA does not block the MIME
        // lookup.
        UErrorCode status = U_ZERO_ERROR;
        const char* canonical = ucnv_getCanonicalName(owned.c_str(), standard, &status);
        if (U_SUCCESS(status) && canonical)
            return openConverter(canonical);
    }
    return nullptr;
}

} // namespace

// Takes any converter name or alias ICU knows. An unknown name and undecodable bytes both give
// nullopt.
std::optional<std::string> decode(std::string_view bytes, std::string_view converterName) {
    ConverterPtr converter = openConverter(converterName);
    if (!converter)
        return std::nullopt;
    return convertStrict(converter.get(), bytes);
}

// Opens a converter and closes it again, so true means that one is really available and not just
// that the name is listed.
bool isRegisteredName(std::string_view ianaName) { return openRegistered(ianaName) != nullptr; }

// nullopt covers both an unregistered name and bad bytes; isRegisteredName tells the two apart.
std::optional<std::string> decodeRegistered(std::string_view bytes, std::string_view ianaName) {
    ConverterPtr converter = openRegistered(ianaName);
    if (!converter)
        return std::nullopt;
    return convertStrict(converter.get(), bytes);
}

// A byte order mark outranks the argument. With bigEndianWithoutMark true, the bytes FF FE 41 00
// are still read as little-endian: the mark is dropped and 41 00 gives "A".
std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndianWithoutMark) {
    bool bigEndian = bigEndianWithoutMark;
    if (bytes.size() >= 2) {
        auto first = static_cast<unsigned char>(bytes[0]);
        auto second = static_cast<unsigned char>(bytes[1]);
        if (first == 0xFE && second == 0xFF) {
            bigEndian = true;
            // The mark is removed here because the converters with a fixed byte order would keep
            // it as the character U+FEFF.
            bytes.remove_prefix(2);
        } else if (first == 0xFF && second == 0xFE) {
            bigEndian = false;
            bytes.remove_prefix(2);
        }
    }
    return decode(bytes, bigEndian ? "UTF-16BE" : "UTF-16LE");
}

// Valid input is returned byte for byte, so a leading byte order mark stays in the text.
std::optional<std::string> decodeUtf8(std::string_view bytes) {
    if (!text::isValidUtf8(bytes))
        return std::nullopt;
    return std::string(bytes);
}

// Cannot report failure, because in Latin-1 each byte stands for the code point of the same
// number.
std::string decodeLatin1(std::string_view bytes) { return text::latin1ToUtf8(bytes); }

// Returns ICU's guesses in ICU's order, best match first. Empty input, input too long for a 32-bit
// length and a detector error all give an empty list.
std::vector<DetectedCharset> detect(std::string_view bytes) {
    std::vector<DetectedCharset> found;
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return found;
    UErrorCode status = U_ZERO_ERROR;
    // The detector owns the match array and refers to the caller's bytes, so both must stay valid
    // until the loop has read the names.
    std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector*)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status) || !detector)
        return found;
    ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status) || !matches)
        return found;
    for (int32_t i = 0; i < count; ++i) {
        // A status per match, so that one unreadable match is skipped without losing the others.
        UErrorCode matchStatus = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[i], &matchStatus);
        const int32_t confidence = ucsdet_getConfidence(matches[i], &matchStatus);
        if (U_SUCCESS(matchStatus) && name)
            found.push_back({name, confidence});
    }
    return found;
}

} // namespace tessary::charset
