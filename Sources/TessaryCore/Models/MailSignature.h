// A named signature text of one account.
#pragma once

#include "Models/ModelSupport.h"
#include "Platform/Date.h"
#include "Platform/JsonDate.h"
#include "Platform/Uuid.h"

#include <ostream>
#include <string>
#include <string_view>

namespace tessary {

struct MailSignature {
    Uuid id;
    Uuid accountId;
    std::string name;
    std::string content;
    bool isDefault = false;
    Date updatedAt;

    // The name fully trimmed ("默认签名" when blank); the content is kept exactly.
    MailSignature normalized() const& { return MailSignature(*this).normalized(); }
    MailSignature normalized() &&;

    Json toJson(JsonDateForm dateForm = JsonDateForm::referenceDateSeconds) const;
    static MailSignature fromJson(const Json& json,
                                  JsonDateForm dateForm = JsonDateForm::referenceDateSeconds);

    bool operator==(const MailSignature&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MailSignature& signature);

} // namespace tessary

template <> struct std::hash<tessary::MailSignature> {
    std::size_t operator()(const tessary::MailSignature& signature) const noexcept;
};
