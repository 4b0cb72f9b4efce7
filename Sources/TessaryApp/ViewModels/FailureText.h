// The user-facing text of one of the library's failures, as the banners show it.
#pragma once

#include "Platform/TessaryError.h"

#include <QString>

namespace tessary {

inline QString failureText(const TessaryError& error) { return QString::fromStdString(error.description()); }

} // namespace tessary
