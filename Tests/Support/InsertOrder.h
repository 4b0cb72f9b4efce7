// The order in which a store's rows went in, read over a second connection to its file.
#pragma once

#include "Storage/SQLiteDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessary::testing {

// The `uid` column of `table`'s rows in the order they were inserted.
inline std::vector<std::uint32_t> uidsInInsertOrder(sqlite::Database& database, const std::string& table) {
    std::vector<std::uint32_t> uids;
    auto rows = database.prepare("SELECT uid FROM " + table + " ORDER BY rowid;");
    while (rows.nextRow())
        uids.push_back(static_cast<std::uint32_t>(rows.int64(0)));
    return uids;
}

// 1, 2, ... last.
inline std::vector<std::uint32_t> uidsFrom1To(std::size_t last) {
    std::vector<std::uint32_t> uids;
    for (std::uint32_t uid = 1; uid <= last; ++uid)
        uids.push_back(uid);
    return uids;
}

} // namespace tessary::testing
