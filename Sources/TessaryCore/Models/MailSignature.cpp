// Signatures: normalisation and the JSON form.
#include "Models/MailSignature.h"

#include "Platform/Text.h"

namespace tessary {

// Cleans up a signature's name and converts signatures to and from JSON. normalized() trims the
// name and substitutes a default one when nothing remains, leaving the content untouched; the
// const overload in the header copies first and then calls this one. Neither toJson() nor
// fromJson() normalizes, so a caller who needs a non-blank name has to call normalized() itself.
MailSignature MailSignature::normalized() && {
    name = text::fullyTrimmed(name);
    if (name.empty())
        name = "默认签名";
    return std::move(*this);
}

Json MailSignature::toJson(JsonDateForm dateForm) const {
    Json json = Json::object();
    json["id"] = json::encode(id);
    json["accountId"] = json::encode(accountId);
    json["name"] = name;
    json["content"] = content;
    json["isDefault"] = isDefault;
    json["updatedAt"] = json::encode(updatedAt, dateForm);
    return json;
}

// All six keys are read as required, matching toJson(), which writes each of them.
MailSignature MailSignature::fromJson(const Json& value, JsonDateForm dateForm) {
    const Json& object = json::requireObject(value);
    MailSignature signature;
    signature.id = json::require<Uuid>(object, "id");
    signature.accountId = json::require<Uuid>(object, "accountId");
    signature.name = json::require<std::string>(object, "name");
    signature.content = json::require<std::string>(object, "content");
    signature.isDefault = json::require<bool>(object, "isDefault");
    signature.updatedAt = json::requireDate(object, "updatedAt", dateForm);
    return signature;
}

std::ostream& operator<<(std::ostream& out, const MailSignature& signature) {
    return out << "MailSignature" << json::writeCompact(signature.toJson(JsonDateForm::iso8601));
}

} // namespace tessary

// Uses the same six fields as the defaulted operator==, so equal signatures hash equally.
std::size_t std::hash<tessary::MailSignature>::operator()(const tessary::MailSignature& s) const noexcept {
    std::size_t seed = 0;
    using tessary::hashCombine;
    hashCombine(seed, s.id);
    hashCombine(seed, s.accountId);
    hashCombine(seed, s.name);
    hashCombine(seed, s.content);
    hashCombine(seed, s.isDefault);
    hashCombine(seed, s.updatedAt);
    return seed;
}
