#pragma once
// Inspector property widgets: one form for a single component, one for a multi-entity selection.
// Every edit pushes one UndoCommand to the UndoHistory and then applies the change itself.
//
// Interface
// ---------
// The widgets are templates, so they need no entity, component or vector headers of their own:
//
//   member    a pointer to the data member being edited, `M C::*`. C, the component type, is
//             deduced from it (or given explicitly: DrawMultiVec3<Transform>(...)). The widget
//             reads the member straight from each component.
//   setter    anything std::invoke can call with the component: a member function pointer
//             (&RigidBody::SetMass) or a callable taking (C*, value). For vectors the setter may
//             take the vector (SetPositionV) or three floats (SetRotationF, SetOBBScale); three
//             floats are preferred when both would work.
//   vectors   any type with float fields x, y, z (Vector3, Angles). New values are made by
//             copying a value and assigning the fields, so no constructor is needed.
//   selection any range of entity handles (std::vector<Handle<Entity>>). A handle needs
//             operator== (same entity) only through the finder below.
//   find      a callable C*(handle&) giving the handle's component of exactly type C, or null.
//             The default, ExactComponent<C>, calls handle.Get().GetComponent<C>().
//
// Typical use from a component's RegisterProperties:
//   widgets.push_back([](Component* c) {
//       DrawSingleVec3("Position", static_cast<Transform*>(c), &Transform::localPosition_,
//                      &Transform::SetPositionV); });
//   multiWidgets.push_back([](std::vector<Handle<Entity>>& selection) {
//       DrawMultiVec3("Position", &Transform::localPosition_, &Transform::SetPositionV, selection); });
//
// Multi-selection behaviour:
//   - The widgets work on the distinct components found on the selected entities, in selection
//     order. Entities that do not carry the component are left out; an entity selected twice
//     (or two handles to one entity) is edited once. With no component found nothing is drawn.
//   - The first component is the reference. A float or bool shows its value; when another
//     component differs, a float shows +infinity and a bool is followed by "- Different
//     Values" on the same line (unless the box was clicked this frame). A vector shows
//     +infinity on each axis on which any component differs.
//   - An edit sets every component: a bool to the new value; a float to the new value when
//     it differs from the first component's value, else each component keeps its own; a
//     vector on the axes the user changed, each component keeping its own value on the other
//     axes, so no component ever receives the +infinity placeholder. A typed non-finite
//     number is not taken as an edit.
//   - One command is pushed per edit: its redo runs the per-component setter calls in
//     selection order, its undo restores each component's value from before the edit.
//
// Every widget returns true when it applied an edit this frame.
#include <imgui.h>

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Editor/UndoHistory.h"

namespace PropertyWidgets {
constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kDiffering = std::numeric_limits<float>::infinity();

// Axis bits of a vector's difference or change mask.
constexpr int kAxisX = 1;
constexpr int kAxisY = 2;
constexpr int kAxisZ = 4;
constexpr int kAllAxes = kAxisX | kAxisY | kAxisZ;

template <class V>
float Axis(const V& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
template <class V>
void SetAxis(V& v, int axis, float value) {
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

template <class C, class Setter, class V>
void CallVectorSetter(C* component, const Setter& setter, const V& value) {
    if constexpr (std::is_invocable_v<const Setter&, C*, float, float, float>)
        std::invoke(setter, component, value.x, value.y, value.z);
    else
        std::invoke(setter, component, value);
}

// Plain ImGui drawing shared by the templates (PropertyWidgets.cpp).
bool DragVec3Field(const char* label, float values[3]);
void DrawDifferentValuesNote();
} // namespace PropertyWidgets

// The closures that commands are made of; each captures its component, setter and values by value.
namespace EditorSetterClosure {

template <class C, class Setter, class V>
struct Vector {
    C* component;
    Setter setter;
    V value;
    void operator()() const { PropertyWidgets::CallVectorSetter(component, setter, value); }
};

template <class C, class Setter>
struct Float {
    C* component;
    Setter setter;
    float value;
    void operator()() const { std::invoke(setter, component, value); }
};

template <class C, class Setter>
struct Bool {
    C* component;
    Setter setter;
    bool value;
    void operator()() const { std::invoke(setter, component, value); }
};

// Takes degrees; the setter receives radians.
template <class C, class Setter, class V>
struct VectorDegrees {
    C* component;
    Setter setter;
    V degrees;
    void operator()() const {
        V radians = degrees;
        radians.x = degrees.x * PropertyWidgets::kDegreesToRadians;
        radians.y = degrees.y * PropertyWidgets::kDegreesToRadians;
        radians.z = degrees.z * PropertyWidgets::kDegreesToRadians;
        PropertyWidgets::CallVectorSetter(component, setter, radians);
    }
};

// Sets `newValue` when `useNew` is set, else `oldValue`.
template <class C, class Setter, class V>
struct ToggledVector {
    C* component;
    Setter setter;
    V oldValue;
    V newValue;
    bool useNew;
    void operator()() const { PropertyWidgets::CallVectorSetter(component, setter, useNew ? newValue : oldValue); }
};

template <class C, class Setter>
struct ToggledFloat {
    C* component;
    Setter setter;
    float oldValue;
    float newValue;
    bool useNew;
    void operator()() const { std::invoke(setter, component, useNew ? newValue : oldValue); }
};

} // namespace EditorSetterClosure

// The default finder: the first component of exactly type C on the handle's entity.
template <class C>
struct ExactComponent {
    template <class H>
    C* operator()(H& handle) const {
        return handle.Get().template GetComponent<C>();
    }
};

namespace PropertyWidgets {

// The distinct components of the selection, in selection order.
template <class C, class Selection, class Find>
std::vector<C*> CollectComponents(Selection& selection, Find& find) {
    std::vector<C*> components;
    std::unordered_set<C*> seen;
    for (auto& handle : selection) {
        C* component = find(handle);
        if (component && seen.insert(component).second) components.push_back(component);
    }
    return components;
}

template <class C, class Scalar>
bool AnyDiffers(const std::vector<C*>& components, Scalar C::*member) {
    for (size_t i = 1; i < components.size(); ++i)
        if (components[i]->*member != components[0]->*member) return true;
    return false;
}

// Bits of the axes on which any component differs from the first.
template <class C, class V>
int DifferingAxes(const std::vector<C*>& components, V C::*member) {
    int mask = 0;
    const V& reference = components[0]->*member;
    for (size_t i = 1; i < components.size() && mask != kAllAxes; ++i) {
        const V& value = components[i]->*member;
        for (int axis = 0; axis < 3; ++axis)
            if (Axis(value, axis) != Axis(reference, axis)) mask |= 1 << axis;
    }
    return mask;
}

template <class Closure>
void AddToBatches(EditorCommandBatch& redo, EditorCommandBatch& undo, Closure redoStep, Closure undoStep) {
    undo.functions.emplace_back(std::move(undoStep));
    redo.functions.emplace_back(redoStep);
    redoStep();
}

inline void PushBatches(EditorCommandBatch redo, EditorCommandBatch undo) {
    UndoHistory::GetInstance()->PushCommand(UndoCommand{std::move(redo), std::move(undo)});
}

// The edit step of the float widgets: every component gets `value` when it differs from the
// first component's value; a value equal to the first one's leaves each component its own (so
// typing the first value over a differing selection does not flatten it).
template <class C, class Setter>
void ApplyFloat(const std::vector<C*>& components, float C::*member, const Setter& setter, float value) {
    EditorCommandBatch redo, undo;
    const bool useNew = value != components[0]->*member;
    for (C* c : components) {
        const float old = c->*member;
        using Step = EditorSetterClosure::ToggledFloat<C, Setter>;
        AddToBatches(redo, undo, Step{c, setter, old, value, useNew}, Step{c, setter, old, value, false});
    }
    PushBatches(std::move(redo), std::move(undo));
}

// The edit step of the bool widget: every component gets `value`.
template <class C, class Setter>
void ApplyBool(const std::vector<C*>& components, bool C::*member, const Setter& setter, bool value) {
    EditorCommandBatch redo, undo;
    for (C* c : components) {
        using Step = EditorSetterClosure::Bool<C, Setter>;
        AddToBatches(redo, undo, Step{c, setter, value}, Step{c, setter, c->*member});
    }
    PushBatches(std::move(redo), std::move(undo));
}

// The edit step of the vector widgets: on each axis in `changed` every component takes the
// edited value (times `toMember`, which converts shown degrees to stored radians); on the
// other axes it keeps its own.
template <class C, class V, class Setter>
void ApplyVector(const std::vector<C*>& components, V C::*member, const Setter& setter, const float edited[3],
                 int changed, float toMember) {
    EditorCommandBatch redo, undo;
    for (C* c : components) {
        const V old = c->*member;
        V value = old;
        for (int axis = 0; axis < 3; ++axis)
            if (changed & (1 << axis)) SetAxis(value, axis, edited[axis] * toMember);
        using Step = EditorSetterClosure::Vector<C, Setter, V>;
        AddToBatches(redo, undo, Step{c, setter, value}, Step{c, setter, old});
    }
    PushBatches(std::move(redo), std::move(undo));
}

template <class C, class V, class Setter, class Selection, class Find>
bool DrawMultiVector(const char* label, V C::*member, const Setter& setter, Selection& selection, Find& find,
                     bool degrees) {
    const float toShown = degrees ? kRadiansToDegrees : 1.0f;
    std::vector<C*> components = CollectComponents<C>(selection, find);
    if (components.empty()) return false;
    const int differing = DifferingAxes(components, member);
    float shown[3];
    for (int axis = 0; axis < 3; ++axis)
        shown[axis] = (differing & (1 << axis)) ? kDiffering : Axis(components[0]->*member, axis) * toShown;
    float edited[3] = {shown[0], shown[1], shown[2]};
    if (!DragVec3Field(label, edited)) return false;
    int changed = 0;
    for (int axis = 0; axis < 3; ++axis)
        if (edited[axis] != shown[axis] && std::isfinite(edited[axis])) changed |= 1 << axis;
    if (!changed) return false;
    ApplyVector(components, member, setter, edited, changed, degrees ? kDegreesToRadians : 1.0f);
    return true;
}

template <class C, class Setter, class Selection, class Find>
bool DrawMultiFloatField(const char* label, float C::*member, const Setter& setter, Selection& selection,
                         Find& find, float speed, float min, float max) {
    std::vector<C*> components = CollectComponents<C>(selection, find);
    if (components.empty()) return false;
    const float shown = AnyDiffers(components, member) ? kDiffering : components[0]->*member;
    float edited = shown;
    if (!ImGui::DragFloat(label, &edited, speed, min, max, "%.2f")) return false;
    if (edited == shown || !std::isfinite(edited)) return false;
    ApplyFloat(components, member, setter, edited);
    return true;
}

} // namespace PropertyWidgets

// ---- Multi-selection widgets ----

// Drag float, speed 2.0, no limits.
template <class C, class Setter, class Selection, class Find = ExactComponent<C>>
bool DrawMultiFloat(const char* label, float C::*member, Setter setter, Selection& selection, Find find = {}) {
    return PropertyWidgets::DrawMultiFloatField(label, member, setter, selection, find, 2.0f, 0.0f, 0.0f);
}

// Drag float with the property's step and range (min >= max: no limits).
template <class C, class Setter, class Selection, class Find = ExactComponent<C>>
bool DrawMultiRangedFloat(const char* label, float C::*member, Setter setter, float step, float min, float max,
                          Selection& selection, Find find = {}) {
    return PropertyWidgets::DrawMultiFloatField(label, member, setter, selection, find, step, min, max);
}

// Three-float drag, speed 1.0, no limits.
template <class C, class V, class Setter, class Selection, class Find = ExactComponent<C>>
bool DrawMultiVec3(const char* label, V C::*member, Setter setter, Selection& selection, Find find = {}) {
    return PropertyWidgets::DrawMultiVector(label, member, setter, selection, find, false);
}

// As DrawMultiVec3, shown in degrees; the member and the setter are in radians.
template <class C, class V, class Setter, class Selection, class Find = ExactComponent<C>>
bool DrawMultiRotation(const char* label, V C::*member, Setter setter, Selection& selection, Find find = {}) {
    return PropertyWidgets::DrawMultiVector(label, member, setter, selection, find, true);
}

// Check box; "- Different Values" follows it while the selection differs.
template <class C, class Setter, class Selection, class Find = ExactComponent<C>>
bool DrawMultiBool(const char* label, bool C::*member, Setter setter, Selection& selection, Find find = {}) {
    std::vector<C*> components = PropertyWidgets::CollectComponents<C>(selection, find);
    if (components.empty()) return false;
    const bool differs = PropertyWidgets::AnyDiffers(components, member);
    bool edited = components[0]->*member;
    const bool clicked = ImGui::Checkbox(label, &edited);
    if (differs && !clicked) PropertyWidgets::DrawDifferentValuesNote();
    if (!clicked) return false;
    PropertyWidgets::ApplyBool(components, member, setter, edited);
    return true;
}

// ---- Single-component widgets ----
// Each edits a copy of the member; on a change it pushes {redo: setter(new), undo: setter(old)}
// and then calls the setter with the new value.

template <class C, class V, class Setter>
bool DrawSingleVec3(const char* label, C* component, V C::*member, Setter setter) {
    const V old = component->*member;
    float edited[3] = {old.x, old.y, old.z};
    if (!PropertyWidgets::DragVec3Field(label, edited)) return false;
    V value = old;
    value.x = edited[0];
    value.y = edited[1];
    value.z = edited[2];
    using Step = EditorSetterClosure::Vector<C, Setter, V>;
    UndoHistory::GetInstance()->PushCommand(UndoCommand{Step{component, setter, value}, Step{component, setter, old}});
    Step{component, setter, value}();
    return true;
}

// Shows degrees (member x 57.295776); redo and the immediate call pass degrees x 0.017453292,
// undo passes the old radians unchanged.
template <class C, class V, class Setter>
bool DrawSingleRotation(const char* label, C* component, V C::*member, Setter setter) {
    const V old = component->*member;
    float edited[3] = {old.x * PropertyWidgets::kRadiansToDegrees, old.y * PropertyWidgets::kRadiansToDegrees,
                       old.z * PropertyWidgets::kRadiansToDegrees};
    if (!PropertyWidgets::DragVec3Field(label, edited)) return false;
    V degrees = old;
    degrees.x = edited[0];
    degrees.y = edited[1];
    degrees.z = edited[2];
    using Redo = EditorSetterClosure::VectorDegrees<C, Setter, V>;
    using Undo = EditorSetterClosure::Vector<C, Setter, V>;
    UndoHistory::GetInstance()->PushCommand(UndoCommand{Redo{component, setter, degrees}, Undo{component, setter, old}});
    Redo{component, setter, degrees}();
    return true;
}

// Drag float with the given speed and range (min >= max: no limits), "%.2f".
template <class C, class Setter>
bool DrawSingleRangedFloat(const char* label, C* component, float C::*member, Setter setter, float speed, float min,
                           float max) {
    const float old = component->*member;
    float edited = old;
    if (!ImGui::DragFloat(label, &edited, speed, min, max, "%.2f")) return false;
    using Step = EditorSetterClosure::Float<C, Setter>;
    UndoHistory::GetInstance()->PushCommand(UndoCommand{Step{component, setter, edited}, Step{component, setter, old}});
    Step{component, setter, edited}();
    return true;
}

// Drag float, speed 1.0, no limits, "%.2f".
template <class C, class Setter>
bool DrawSingleFloat(const char* label, C* component, float C::*member, Setter setter) {
    return DrawSingleRangedFloat(label, component, member, setter, 1.0f, 0.0f, 0.0f);
}

template <class C, class Setter>
bool DrawSingleBool(const char* label, C* component, bool C::*member, Setter setter) {
    const bool old = component->*member;
    bool edited = old;
    if (!ImGui::Checkbox(label, &edited)) return false;
    using Step = EditorSetterClosure::Bool<C, Setter>;
    UndoHistory::GetInstance()->PushCommand(UndoCommand{Step{component, setter, edited}, Step{component, setter, old}});
    Step{component, setter, edited}();
    return true;
}
