// Mailbox names: decode never fails and yields UTF-8; any UTF-8 name survives encode then decode.
#include "FuzzSupport.h"
#include "Protocols/ModifiedUTF7.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::textOf(data, size);
    std::string decoded = tessary::ModifiedUTF7::decode(text);
    if (tessary::text::isValidUtf8(text)) {
        fuzz::requireUtf8("decode", decoded);
        std::string encoded = tessary::ModifiedUTF7::encode(text);
        if (tessary::ModifiedUTF7::decode(encoded) != text)
            fuzz::fail("decode(encode(name)) != name", text);
    }
    return 0;
}
