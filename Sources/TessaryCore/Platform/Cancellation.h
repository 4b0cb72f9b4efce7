// The error a blocking operation throws when its stop token was triggered or its owner stopped it.
#pragma once

#include <stdexcept>

namespace tessary {

class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("操作已取消") {}
};

} // namespace tessary
