// The stored properties of a view-model area: a getter, a setter that stores every assignment and
// emits the area's signal only when the value changed, and the member. The declaration goes on with
// the initial value: `TESSARY_AREA_STATE(int, count, setCount, changed) = 0;`.
// TESSARY_AREA_STATE's setter is public: the operations that write the state from outside the area
// use it. TESSARY_AREA_OWN_STATE's is private: only the area's own intents change that state.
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

#define TESSARY_AREA_STATE_WITH_SETTER(access, Type, name, setter, signal)                                  \
public:                                                                                                    \
    const Type& name() const { return m_##name; }                                                          \
                                                                                                           \
access:                                                                                                    \
    void setter(Type value) {                                                                              \
        assignAreaState(*this, m_##name, std::move(value), &std::remove_reference_t<decltype(*this)>::signal); \
    }                                                                                                      \
                                                                                                           \
private:                                                                                                   \
    Type m_##name

#define TESSARY_AREA_STATE(Type, name, setter, signal) TESSARY_AREA_STATE_WITH_SETTER(public, Type, name, setter, signal)
#define TESSARY_AREA_OWN_STATE(Type, name, setter, signal)                                                    \
    TESSARY_AREA_STATE_WITH_SETTER(private, Type, name, setter, signal)
