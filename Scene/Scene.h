#pragma once
// A scene: the list of entity handles of one part of a level. Entities made since the last
// merge wait in `pending` and join `entities` at the scene manager's fixed points.
#include <string>
#include <vector>

#include "Scene/Handle.h"

namespace VeltraScene {

class Scene {
public:
    using EntityHandle = VeltraObject::Handle<VeltraObject::Entity>;

    // The last entity in `entities` with that name, else the null handle.
    EntityHandle FindEntityByName(const std::string& name) const;
    // Every match in order; none writes an empty log line.
    std::vector<EntityHandle> FindEntitiesByName(const std::string& name) const;
    // Hands the renderers and lights of every active entity to the render engine, through the
    // scene manager's submission hooks, in the fixed order of the component kinds.
    void SubmitRenderables();
    // `pending` appended to `entities` and emptied.
    void MergePending();

    std::vector<EntityHandle> entities; // top-level and children alike, in creation order
    std::vector<EntityHandle> pending;
    std::string name = "Default Scene";
    bool active = true;
    bool paused = false;
};

} // namespace VeltraScene
