/*
 * Draws the widget templates' shared ImGui parts; equal 0.0f limits leave the three-float drag
 * unclamped.
 */
#include "Editor/PropertyWidgets.h"

namespace PropertyWidgets {

bool DragVec3Field(const char* label, float values[3]) {
    return ImGui::DragFloat3(label, values, 1.0f, 0.0f, 0.0f, "%.2f");
}

void DrawDifferentValuesNote() {
    ImGui::SameLine();
    ImGui::Text("- Different Values");
}

} // namespace PropertyWidgets
