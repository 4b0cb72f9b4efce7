// Saved searches: normalisation and the JSON form.
#include "Models/SavedSearchView.h"

#include "Platform/Text.h"

namespace tessary {

// Does the work for both overloads: the const& one in the header copies the object and calls this
// one on the temporary, leaving the original untouched.
SavedSearchView SavedSearchView::normalized() && {
    name = text::fullyTrimmed(name);
    query = text::fullyTrimmed(query);
    // *this is an lvalue even in an && member, so without the move the strings would be copied.
    return std::move(*this);
}

Json SavedSearchView::toJson(JsonDateForm dateForm) const {
    Json json = Json::object();
    json["id"] = json::encode(id);
    json["name"] = name;
    json["query"] = query;
    json["icon"] = icon;
    json["createdAt"] = json::encode(createdAt, dateForm);
    return json;
}

// Texts are taken as stored, without trimming; call normalized() for that.
SavedSearchView SavedSearchView::fromJson(const Json& value, JsonDateForm dateForm) {
    const Json& object = json::requireObject(value);
    SavedSearchView search;
    search.id = json::require<Uuid>(object, "id");
    search.name = json::require<std::string>(object, "name");
    search.query = json::require<std::string>(object, "query");
    search.icon = json::require<std::string>(object, "icon");
    search.createdAt = json::requireDate(object, "createdAt", dateForm);
    return search;
}

std::ostream& operator<<(std::ostream& out, const SavedSearchView& search) {
    return out << "SavedSearchView" << json::writeCompact(search.toJson(JsonDateForm::iso8601));
}

} // namespace tessary

std::size_t
std::hash<tessary::SavedSearchView>::operator()(const tessary::SavedSearchView& s) const noexcept {
    // The using-declaration below is needed for the std::string members, whose argument-dependent
    // lookup does not search tessary. Mixing depends on order, so swapping name and query normally
    // changes the hash.
    std::size_t seed = 0;
    using tessary::hashCombine;
    hashCombine(seed, s.id);
    hashCombine(seed, s.name);
    hashCombine(seed, s.query);
    hashCombine(seed, s.icon);
    hashCombine(seed, s.createdAt);
    return seed;
}
