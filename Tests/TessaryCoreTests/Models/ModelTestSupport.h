// Small helpers shared by the model tests.
#pragma once

#include "Platform/Json.h"
#include "Platform/Uuid.h"

#include <set>
#include <string>

namespace tessary::testing {

// Returns a set, so comparisons ignore the order in which the keys were written.
inline std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.insert(it.key());
    return keys;
}

// Throws with the offending text, so a typo in a test's JSON fails clearly instead of
// dereferencing an empty result.
inline Json parsed(std::string_view text) {
    auto value = json::parse(text);
    if (!value)
        throw std::runtime_error("test JSON does not parse: " + std::string(text));
    return *value;
}

// The text must be a valid UUID, because the result is dereferenced unchecked.
inline Uuid uuid(std::string_view text) {
    return *Uuid::parse(text);
}

} // namespace tessary::testing
