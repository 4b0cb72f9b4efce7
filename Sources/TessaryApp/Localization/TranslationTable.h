// The built-in table from Chinese screen texts to their English and Japanese texts.
#pragma once

#include <span>

namespace tessary {

struct TranslationRow {
    const char* key; // the Chinese text exactly as the screens write it
    const char* english;
    const char* japanese;
};

// Every row in table order, grouped by screen.
std::span<const TranslationRow> translationRows();

} // namespace tessary
