// Every Chinese text the application's sources hand to the lookup (L10n::t, with or without values),
// to a banner or to a failure's row has a row in the table: a key without one would show Chinese
// in every language.
#include "Localization/TranslationTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::testing {
namespace {

namespace fs = std::filesystem;

bool hasCJK(const std::string& utf8) {
    // Every CJK character of the Basic Multilingual Plane is three bytes led by E3 to E9 or EF.
    for (unsigned char c : utf8)
        if (c >= 0xE3 && c <= 0xE9) return true;
    return utf8.find("\xEF\xBC") != std::string::npos;
}

// A C++ string literal's text: the escapes the sources use (\" and \\) undone.
std::string unescaped(const std::string& literal) {
    std::string out;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size()) ++i;
        out += literal[i];
    }
    return out;
}

// The end of the parenthesised text that opens at `open` (which is "("), skipping string literals.
std::size_t closing(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// The first argument of a call: up to the first comma outside brackets and literals.
std::string firstArgument(const std::string& arguments) {
    int depth = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const char c = arguments[i];
        if (c == '"') {
            for (++i; i < arguments.size() && arguments[i] != '"'; ++i)
                if (arguments[i] == '\\') ++i;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            return arguments.substr(0, i);
        }
    }
    return arguments;
}

struct Key {
    std::string text;
    std::string where;
};

std::vector<std::string> literalsIn(const std::string& code) {
    static const std::regex literal(R"re((?:QStringLiteral\(\s*|QString::fromUtf8\(\s*|u8?)?"((?:[^"\\]|\\.)*)"(?:_s|\))?)re");
    std::vector<std::string> found;
    for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it)
        found.push_back(unescaped((*it)[1].str()));
    return found;
}

// Whether the code joins a Chinese literal with something else (a "+" outside the literals).
bool joinsChinese(const std::string& code) {
    static const std::regex literal(R"re("(?:[^"\\]|\\.)*")re");
    const std::string outside = std::regex_replace(code, literal, "\"\"");
    const std::vector<std::string> found = literalsIn(code);
    return outside.find('+') != std::string::npos &&
           std::any_of(found.begin(), found.end(), [](const std::string& text) { return hasCJK(text); });
}

// The argument with each lookup inside it taken out (its key is collected where that call starts),
// and each choice of three language variants that joins nothing.
std::string withoutNestedCalls(std::string argument) {
    static const std::regex nested(R"re(\b(t|pick|tr3)\()re");
    std::smatch match;
    std::string out;
    while (std::regex_search(argument, match, nested)) {
        const std::size_t start = static_cast<std::size_t>(match.position());
        const std::size_t close = closing(argument, start + static_cast<std::size_t>(match.length()) - 1);
        if (close == std::string::npos) break;
        const std::string call = argument.substr(start, close + 1 - start);
        out += match[1] != "t" && joinsChinese(call) ? argument.substr(0, close + 1) : argument.substr(0, start) + "T";
        argument = argument.substr(close + 1);
    }
    return out + argument;
}

// The keys a call's first argument hands over: its literals (a choice between two included). A
// Chinese literal joined with something else is never a whole key: it is handed back as written,
// and no row has it.
std::vector<std::string> handedKeys(const std::string& argument) {
    const std::string own = withoutNestedCalls(argument);
    if (joinsChinese(own)) return {"joined: " + own};
    return literalsIn(own);
}

std::vector<Key> keysHandedOver(const fs::path& root) {
    // A lookup (l10n.t, L10n::shared().t, L10n::textIn, a file's own t, tableText, localized or key), a
    // banner, or a failure's row or banner text.
    static const std::regex call(R"re((?:\b(t|textIn|tableText|localized|key)|showBanner)\()re");
    static const std::regex member(
        R"re((?:\.failureRow|\bfailureRow|\.banner)\s*=\s*(?:QStringLiteral\(\s*|u)?"((?:[^"\\]|\\.)*)")re");
    std::vector<Key> keys;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        if (entry.path().filename() == "TranslationTable.cpp") continue;
        std::ifstream file(entry.path());
        std::stringstream buffer;
        buffer << file.rdbuf();
        const std::string text = buffer.str();
        const std::string where = fs::relative(entry.path(), root).string();
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            const std::size_t open = static_cast<std::size_t>(it->position() + it->length() - 1);
            const std::size_t close = closing(text, open);
            if (close == std::string::npos) continue;
            std::string arguments = text.substr(open + 1, close - open - 1);
            // A lookup in a chosen language hands its key second.
            if ((*it)[1] == "textIn")
                arguments = arguments.substr(std::min(arguments.size(), firstArgument(arguments).size() + 1));
            for (const std::string& literal : handedKeys(firstArgument(arguments)))
                if (hasCJK(literal)) keys.push_back({literal, where});
        }
        for (std::sregex_iterator it(text.begin(), text.end(), member), end; it != end; ++it) {
            const std::string literal = unescaped((*it)[1].str());
            if (hasCJK(literal)) keys.push_back({literal, where});
        }
    }
    return keys;
}

TEST(SourceKeys, EveryKeyTheSourcesHandToTheLookupHasARow) {
    std::set<std::string> rows;
    for (const TranslationRow& row : translationRows()) rows.insert(row.key);
    const std::vector<Key> keys = keysHandedOver(fs::path(TESSARY_SOURCE_DIR) / "Sources" / "TessaryApp");
    // The walk finds the lookups: hundreds of them, the filled rows among them.
    EXPECT_GT(keys.size(), 400u);
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const Key& key) { return key.text == "设置标签失败：%1"; }));
    std::set<std::string> missing;
    for (const Key& key : keys)
        if (!rows.contains(key.text)) missing.insert(key.where + ": \"" + key.text + "\"");
    const auto listed = [](const std::set<std::string>& entries) {
        std::string list;
        for (const std::string& entry : entries) list += "\n  " + entry;
        return list;
    };
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys without a row:" << listed(missing);
}

// A string literal's place in the code: from its opening to its closing quote.
struct Literal {
    std::size_t open;
    std::size_t close;
};

// The code with its comments blanked out, and the places of its string literals (raw strings and
// character literals are stepped over).
std::pair<std::string, std::vector<Literal>> codeAndLiterals(std::string code) {
    std::vector<Literal> literals;
    const auto wordBefore = [&](std::size_t at) {
        return at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_');
    };
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '"' && i > 0 && code[i - 1] == 'R' &&
            (!wordBefore(i - 1) || code[i - 2] == 'u' || code[i - 2] == '8' || code[i - 2] == 'L')) {
            const std::size_t open = code.find('(', i);
            const std::string terminator = ")" + code.substr(i + 1, open - i - 1) + "\"";
            const std::size_t end = code.find(terminator, open);
            i = end == std::string::npos ? code.size() : end + terminator.size() - 1;
        } else if (code[i] == '"' || (code[i] == '\'' && !wordBefore(i))) {
            const std::size_t open = i;
            for (++i; i < code.size() && code[i] != code[open]; ++i)
                if (code[i] == '\\')
                    ++i;
            if (code[open] == '"')
                literals.push_back({open, i});
        } else if (code.compare(i, 2, "//") == 0) {
            for (; i < code.size() && code[i] != '\n'; ++i)
                code[i] = ' ';
        } else if (code.compare(i, 2, "/*") == 0) {
            const std::size_t end = std::min(code.find("*/", i + 2), code.size() - 2) + 2;
            for (; i < end; ++i)
                if (code[i] != '\n')
                    code[i] = ' ';
            --i;
        }
    }
    return {code, literals};
}

// Where the code puts a Chinese literal (bare, u"…"_s, QStringLiteral or QString::fromUtf8) next to
// a "+": a text joined to a value in Chinese word order, which no other language can reorder.
std::vector<std::string> joinedChineseLiterals(const fs::path& file, const std::string& where) {
    std::ifstream in(file);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const auto scanned = codeAndLiterals(buffer.str());
    const std::string& code = scanned.first;
    const std::vector<Literal>& literals = scanned.second;
    const auto skipSpaceForward = [&](std::size_t at) {
        while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at])))
            ++at;
        return at;
    };
    const auto skipSpaceBack = [&](std::size_t at) {
        while (at > 0 && std::isspace(static_cast<unsigned char>(code[at - 1])))
            --at;
        return at;
    };
    const auto endsWithAt = [&](std::size_t at, std::string_view word) {
        return at >= word.size() && code.compare(at - word.size(), word.size(), word) == 0;
    };
    std::vector<std::string> found;
    for (const Literal& literal : literals) {
        const std::string text = code.substr(literal.open + 1, literal.close - literal.open - 1);
        if (!hasCJK(text))
            continue;
        std::size_t start = literal.open, after = literal.close + 1;
        if (endsWithAt(start, "u8"))
            start -= 2;
        else if (endsWithAt(start, "u"))
            start -= 1;
        if (code.compare(after, 2, "_s") == 0)
            after += 2;
        const std::size_t wrapper = skipSpaceBack(start);
        for (std::string_view call : {"QStringLiteral(", "QString::fromUtf8("}) {
            if (!endsWithAt(wrapper, call))
                continue;
            start = wrapper - call.size();
            after = skipSpaceForward(after);
            if (after < code.size() && code[after] == ')')
                ++after;
        }
        after = skipSpaceForward(after);
        const std::size_t before = skipSpaceBack(start);
        if ((after < code.size() && code[after] == '+') || endsWithAt(before, "+") ||
            endsWithAt(before, "+=")) {
            const auto line =
                std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(start), '\n') + 1;
            found.push_back(where + ":" + std::to_string(line) + ": \"" + text + "\"");
        }
    }
    return found;
}

// A text that carries a value is a row with numbered places; the sources never join a Chinese
// literal and a value with "+".
TEST(SourceKeys, NoChineseLiteralIsJoinedToAValue) {
    const fs::path root = fs::path(TESSARY_SOURCE_DIR) / "Sources" / "TessaryApp";
    std::vector<std::string> joined;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        if (name == "TranslationTable.cpp")
            continue;
        ++files;
        for (std::string& hit :
             joinedChineseLiterals(entry.path(), fs::relative(entry.path(), root).string()))
            joined.push_back(std::move(hit));
    }
    EXPECT_GT(files, 100u);
    std::string list;
    for (const std::string& hit : joined)
        list += "\n  " + hit;
    EXPECT_TRUE(joined.empty()) << joined.size() << " Chinese literals joined with \"+\":" << list;
}

} // namespace
} // namespace tessary::testing
