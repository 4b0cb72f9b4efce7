// Argument coercion of the mail tools, and the control-character checks of texts they take.
#include "MCP/MCPArguments.h"

#include "Platform/Text.h"

#include <cmath>

namespace tessary::mcp {

namespace {

// Tests a decoded code point, not a byte. UTF-8 continuation bytes can lie between 0x80 and 0x9F,
// so a test on bytes would report ordinary Chinese text.
bool isControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Returns a pointer into `args`, valid only while that value lives unchanged. A member set to JSON
// null is found, but then fails the type checks of the callers and so counts as absent.
const Json* member(const Json& args, std::string_view key) {
    if (!args.is_object())
        return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

} // namespace

std::optional<std::string> textArgument(const Json& args, std::string_view key) {
    const Json* value = member(args, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// 1 and 1.0 both give true; 2, -1 and the text "true" give nullopt rather than a guess.
std::optional<bool> boolArgument(const Json& args, std::string_view key) {
    const Json* value = member(args, key);
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number()) {
        double number = value->get<double>();
        if (number == 0)
            return false;
        if (number == 1)
            return true;
    }
    return std::nullopt;
}

std::optional<std::int64_t> integerArgument(const Json& args, std::string_view key) {
    const Json* value = member(args, key);
    if (!value)
        return std::nullopt;
    // JSON booleans are a type of their own, so they need this branch before the number tests.
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        std::uint64_t number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_float()) {
        double number = value->get<double>();
        // Only whole numbers that an int64 holds exactly.
        if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) >= 9.2e18)
            return std::nullopt;
        // The cast cannot overflow, since the 9.2e18 bound lies below 2^63, about 9.22e18. 3.0
        // gives 3, while 3.5 was turned away above.
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// An empty array gives an empty list, which callers can tell from nullopt for an absent or unfit
// argument.
std::optional<std::vector<std::string>> textListArgument(const Json& args, std::string_view key,
                                                         bool acceptSingleText) {
    const Json* value = member(args, key);
    if (!value)
        return std::nullopt;
    if (value->is_string() && acceptSingleText)
        return std::vector<std::string>{value->get<std::string>()};
    if (!value->is_array())
        return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(value->size());
    for (const Json& element : *value) {
        // One element of another type rejects the whole list, so a tool never acts on part of what
        // was asked.
        if (!element.is_string())
            return std::nullopt;
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

// The result points into `args` and is not owned by the caller.
const Json* objectArgument(const Json& args, std::string_view key) {
    const Json* value = member(args, key);
    return value && value->is_object() ? value : nullptr;
}

// All or nothing like the list: a single value that is not a string gives nullopt, and an empty
// object an empty map.
std::optional<std::map<std::string, std::string>> textMapArgument(const Json& args, std::string_view key) {
    const Json* value = objectArgument(args, key);
    if (!value)
        return std::nullopt;
    std::map<std::string, std::string> texts;
    for (const auto& [name, element] : value->items()) {
        if (!element.is_string())
            return std::nullopt;
        texts[name] = element.get<std::string>();
    }
    return texts;
}

// The loop has no step of its own because nextCodePoint moves `i` past the character it reads.
bool holdsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (isControlCharacter(text::nextCodePoint(text, i)))
            return true;
    return false;
}

// Text without control characters comes back as a plain copy. Existing backslashes are not
// doubled, so the result is for display and cannot be turned back reliably.
std::string escapingControlCharacters(std::string_view text) {
    if (!holdsControlCharacter(text))
        return std::string(text);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        // Remembers where the character begins, so its original bytes can be copied unchanged.
        std::size_t start = i;
        char32_t c = text::nextCodePoint(text, i);
        if (!isControlCharacter(c)) {
            out.append(text.substr(start, i - start));
        } else if (c == '\r') {
            out.append("\\r");
        } else if (c == '\n') {
            out.append("\\n");
        } else if (c == '\t') {
            out.append("\\t");
        } else {
            out.append("\\u00");
            out.push_back(digits[(c >> 4) & 0x0F]);
            out.push_back(digits[c & 0x0F]);
        }
    }
    return out;
}

} // namespace tessary::mcp
