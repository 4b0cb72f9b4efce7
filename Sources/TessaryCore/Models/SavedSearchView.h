// A named search text with an icon, kept for reuse in the sidebar.
#pragma once

#include "Models/ModelSupport.h"
#include "Platform/Date.h"
#include "Platform/JsonDate.h"
#include "Platform/Uuid.h"

#include <ostream>
#include <string>
#include <string_view>

namespace tessary {

struct SavedSearchView {
    // Icon of a search saved from the search field.
    static constexpr std::string_view defaultIcon = "magnifyingglass.circle.fill";

    Uuid id;
    std::string name;
    std::string query;
    std::string icon;
    Date createdAt;

    // Name and query fully trimmed (empty allowed); the icon is kept exactly.
    SavedSearchView normalized() const& { return SavedSearchView(*this).normalized(); }
    SavedSearchView normalized() &&;

    Json toJson(JsonDateForm dateForm = JsonDateForm::referenceDateSeconds) const;
    static SavedSearchView fromJson(const Json& json,
                                    JsonDateForm dateForm = JsonDateForm::referenceDateSeconds);

    bool operator==(const SavedSearchView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SavedSearchView& search);

} // namespace tessary

template <> struct std::hash<tessary::SavedSearchView> {
    std::size_t operator()(const tessary::SavedSearchView& search) const noexcept;
};
