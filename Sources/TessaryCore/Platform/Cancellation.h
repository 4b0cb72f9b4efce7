// The error a blocking operation throws when its stop token was triggered or its owner stopped it.
#pragma once

#include "Platform/TessaryError.h"

#include <string>

namespace tessary {

class CancellationError : public TessaryErrorBase<CancellationError> {
public:
    enum class Kind { cancelled };

    CancellationError() : TessaryErrorBase("操作已取消") {}
    Kind kind() const { return Kind::cancelled; }
};

// The case's name.
inline std::string toString(CancellationError::Kind) { return "cancelled"; }

} // namespace tessary
