// The stored properties of a view-model area: a public getter, a private setter (the view model's
// operations are the area's friends) that stores every assignment and emits the area's signal only
// when the value changed, and the member. The declaration goes on with the initial value:
// `TESSARY_AREA_STATE(int, count, setCount, changed) = 0;`.
#pragma once

#include <QObject>

#include <utility>

namespace tessary {

template <typename Area, typename T> void assignAreaState(Area& area, T& slot, T value, void (Area::*changed)()) {
    if (slot == value) {
        slot = std::move(value);
        return;
    }
    slot = std::move(value);
    emit (area.*changed)();
}

} // namespace tessary

#define TESSARY_AREA_STATE(Type, name, setter, signal)                                                        \
public:                                                                                                    \
    const Type& name() const { return m_##name; }                                                          \
                                                                                                           \
private:                                                                                                   \
    void setter(Type value) {                                                                              \
        assignAreaState(*this, m_##name, std::move(value), &std::remove_reference_t<decltype(*this)>::signal); \
    }                                                                                                      \
    Type m_##name
