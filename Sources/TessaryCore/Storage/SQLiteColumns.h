// A table's (or a query's) column list written once: it makes the SELECT list and the INSERT
// columns with their placeholders, and gives each column's read and bind position by name. The
// names are looked up while compiling, so a misspelt column does not build.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessary::sqlite {

template <std::size_t N> struct Columns {
    std::array<std::string_view, N> names;

    // Position of `name` in a row selected with select(), from 0.
    consteval int operator[](std::string_view name) const {
        for (std::size_t i = 0; i < N; ++i)
            if (names[i] == name)
                return static_cast<int>(i);
        throw "no such column in the list"; // reached only while compiling: a build error
    }
    // Parameter of `name` in insert()'s VALUES, from 1.
    consteval int parameter(std::string_view name) const { return (*this)[name] + 1; }

    // "a.x, a.y" for `prefix` "a."; the columns named in `asNull` are selected as NULL.
    std::string select(std::string_view prefix = {},
                       std::initializer_list<std::string_view> asNull = {}) const {
        std::string out;
        for (std::size_t i = 0; i < N; ++i) {
            if (i > 0)
                out += ", ";
            bool null = false;
            for (auto name : asNull)
                null = null || name == names[i];
            if (null) {
                out += "NULL";
            } else {
                out += prefix;
                out += names[i];
            }
        }
        return out;
    }

    // "INSERT INTO <table> (x, y) VALUES (?, ?)", without the final semicolon; with `rows` rows of
    // placeholders, a column's parameter in row r (from 0) is r * size() + parameter(name).
    std::string insert(std::string_view table, std::size_t rows = 1) const {
        std::string out = "INSERT INTO " + std::string(table) + " (" + select() + ") VALUES ";
        for (std::size_t r = 0; r < rows; ++r) {
            out += r > 0 ? ", (" : "(";
            for (std::size_t i = 0; i < N; ++i)
                out += i > 0 ? ", ?" : "?";
            out += ")";
        }
        return out;
    }

    static constexpr int size() { return static_cast<int>(N); }
};

template <typename... Names> consteval Columns<sizeof...(Names)> columns(Names... names) {
    return {{std::string_view(names)...}};
}

} // namespace tessary::sqlite
