// Header decoding: encoded words, parameters (RFC 2231), address lists and dates. Never throws;
// decoded text is UTF-8 when the header was (raw 8-bit bytes outside encoded words pass through),
// and decodeString always gives UTF-8.
#include "FuzzSupport.h"
#include "MIME/MIMEParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace mp = tessary::MIMEParser;
    std::string_view text = fuzz::textOf(data, size);
    bool valid = tessary::text::isValidUtf8(text);
    std::string decoded = mp::decodeRFC2047(text);
    tessary::HeaderParameters parameters = mp::parseHeaderParameters(text);
    std::string parameterValue = mp::decodeParameterValue(text);
    auto addresses = mp::parseAddressList(text);
    if (valid) {
        fuzz::requireUtf8("decodeRFC2047", decoded);
        fuzz::requireUtf8("decodeParameterValue", parameterValue);
        for (const auto& address : addresses) {
            fuzz::requireUtf8("address name", address.name);
            fuzz::requireUtf8("address", address.address);
        }
    }
    for (const char* family : {"filename", "name"})
        if (auto filename = mp::extractFilename(parameters.parameters, family)) {
            std::string value = mp::decodeParameterValue(*filename);
            if (valid)
                fuzz::requireUtf8("file name", value);
        }
    (void)mp::unquoteRFC5322DisplayName(text);
    (void)mp::parseRFC2822Date(text);
    (void)mp::isMIMETypeToken(text);
    auto split = fuzz::fields(text, 2);
    fuzz::requireUtf8("decodeString", mp::decodeString(split[1], split[0]));
    (void)mp::decodeQuotedPrintableBody(text);
    (void)mp::decodeTransferEncoding(text, "base64");
    return 0;
}
