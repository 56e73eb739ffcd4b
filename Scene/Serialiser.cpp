// The level file reader.
#include "Scene/Serialiser.h"

#include <algorithm>

#include "Core/Assert.h"
#include "Core/Console.h"
#include "Core/Log.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Component.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Scene.h"
#include "Scene/SceneManager.h"

namespace VeltraObject {

namespace {
// More room than any entity needs; a larger "ComponentCount" is a typing error, not a hint.
constexpr int kMaxComponentCount = 1024;

// Messages go to both the log and the console, so a loading problem shows in the running game and
// also stays in the written log.
void Report(const std::string& text) {
    Log::GetInstance()->WriteLine(text);
    Console::GetInstance()->AddLine(text);
}

std::string EntityLabel(const Entity& e) { return "\"" + e.name + "\""; }
} // namespace

tinyxml2::XMLError Serialiser::DeserialiseEverything(const std::string&, const std::string& path) {
    // The first argument turns on entity processing, so escapes such as &amp; are decoded.
    // PRESERVE_WHITESPACE keeps text as it was written instead of collapsing it.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLError result = document.LoadFile(path.c_str());
    if (result != tinyxml2::XML_SUCCESS) {
        // The error text may be null or empty, so it is added only when it holds something. The
        // symbolic error name is always printed.
        const char* why = document.ErrorStr();
        Report("Level file \"" + path + "\" could not be read (" + tinyxml2::XMLDocument::ErrorIDToName(result) +
               (why && *why ? std::string(": ") + why : std::string()) + "); the level is empty.");
        return result;
    }
    tinyxml2::XMLElement* root = document.FirstChildElement("Level");
    if (!root)
        Veltra::AssertFailed("\"Reading from an empty XML document!\"",
                             "enum tinyxml2::XMLError __thiscall VeltraObject::Serialiser::DeserialiseEverything(const "
                             "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > "
                             "&,const class std::basic_string<char,struct std::char_traits<char>,class "
                             "std::allocator<char> > &)",
                             1149, "Scene\\Serialiser");

    // DeserialiseEntity has no path argument and takes the file name for its messages from this
    // member, so it must be set before the first entity is read.
    readingPath_ = path;
    SceneManager* manager = SceneManager::GetInstance();
    for (tinyxml2::XMLElement* sceneElement = root->FirstChildElement(); sceneElement;
         sceneElement = sceneElement->NextSiblingElement()) {
        Handle<VeltraScene::Scene> scene = manager->CreateScene();
        if (const char* name = sceneElement->Attribute("Name")) scene.object->name = name;
        // Bloom is one engine-wide setting, not one per scene, so the last scene that carries the
        // attribute decides. A scene without it leaves the setting alone, and text that is not a
        // boolean counts as false: "true" in scene one and "abc" in scene two end as false.
        if (sceneElement->Attribute("Bloom")) {
            bool bloom = false;
            if (sceneElement->QueryBoolAttribute("Bloom", &bloom) != tinyxml2::XML_SUCCESS) bloom = false;
            RenderEngine::GetInstance()->bloom = bloom;
        }
        for (tinyxml2::XMLElement* e = sceneElement->FirstChildElement("Entity"); e;
             e = e->NextSiblingElement("Entity"))
            DeserialiseEntity(e, scene, Handle<Entity>());
    }
    readingPath_.clear();
    return tinyxml2::XML_SUCCESS;
}

// Works depth first: the entity's own attributes, then its components, then its child subtree, and
// last the link to the parent. A child is therefore read when its parent already has its
// components, and joins it with its own children attached.
void Serialiser::DeserialiseEntity(tinyxml2::XMLElement* element, Handle<VeltraScene::Scene>& scene,
                                   const Handle<Entity>& parent) {
    Factory* factory = Factory::GetInstance();
    // The reference into the pool stays in use across the recursive calls below, which grab more
    // entities, so it relies on pool slots keeping their addresses.
    Handle<Entity> handle = factory->entityPool.GrabEntity();
    Entity& entity = *handle.object;
    // Queued before the children are read, so a parent stands ahead of its descendants in the
    // pending list.
    scene.object->pending.push_back(handle);

    if (const char* name = element->Attribute("Name")) entity.name = name;
    if (const char* tag = element->Attribute("Tag")) entity.tag = tag;

    if (element->Attribute("ComponentCount")) {
        int count = 0;
        if (element->QueryIntAttribute("ComponentCount", &count) != tinyxml2::XML_SUCCESS || count < 0 ||
            count > kMaxComponentCount) {
            Report("Entity " + EntityLabel(entity) + " in \"" + readingPath_ + "\": \"ComponentCount\" \"" +
                   element->Attribute("ComponentCount") + "\" is not a count from 0 to " +
                   std::to_string(kMaxComponentCount) + "; ignored.");
        } else {
            // A hint only: never more room than the component elements actually present.
            size_t present = 0;
            for (const tinyxml2::XMLElement* c = element->FirstChildElement("Component"); c;
                 c = c->NextSiblingElement("Component"))
                ++present;
            // With a count of 10 and 3 component elements, room for 3 is reserved. With a count of
            // 2 and 5 elements, room for 2 is reserved and the vector grows as usual.
            const size_t wanted = std::min(static_cast<size_t>(count), present);
            if (wanted > entity.components.capacity()) entity.components.reserve(wanted);
        }
    }

    // A missing or unreadable "Status" leaves false, so the entity loads inactive unless the file
    // says otherwise. No component or child has been read yet, so the inactive case is completed
    // at the end of this method.
    bool status = false;
    element->QueryBoolAttribute("Status", &status);
    if (status) entity.ActivateEntity();
    else entity.DeactivateEntity();

    // Zero, whether written, missing or unreadable, means that the entity keeps the layer it came
    // with.
    unsigned layer = 0;
    element->QueryUnsignedAttribute("Layer", &layer);
    if (layer != 0) entity.layer = static_cast<int32_t>(layer);

    for (tinyxml2::XMLElement* c = element->FirstChildElement("Component"); c; c = c->NextSiblingElement("Component")) {
        const char* typeName = c->Attribute("Name");
        // The null test must come first, because the name is then used as a string. A bad element
        // costs only itself; the loop goes on with the next component.
        if (!typeName || !factory->HasComponentPool(typeName)) {
            Report(std::string("Entity ") + EntityLabel(entity) + " in \"" + readingPath_ + "\": " +
                   (typeName ? "unknown component type \"" + std::string(typeName) + "\""
                             : std::string("a \"Component\" element without a \"Name\"")) +
                   "; skipped.");
            continue;
        }
        factory->DeserialiseComponent(c, typeName, handle);
    }

    for (tinyxml2::XMLElement* child = element->FirstChildElement("Entity"); child;
         child = child->NextSiblingElement("Entity"))
        DeserialiseEntity(child, scene, handle);

    if (!parent.IsNull()) parent.object->AddChild(handle);

    // Has to run after the components and children are in place. A child with "Status" true under
    // a parent with "Status" false is activated by its own call and switched off again here.
    if (!entity.active) {
        // The Transform keeps its own flag, as with every deactivation, so that activating the
        // entity later brings it back whole.
        for (Component* c : entity.components)
            if (c && c->typeName != "Transform") c->active = false;
        for (const Handle<Entity>& child : entity.children)
            if (child.object) child.object->DeactivateEntity();
    }
}

} // namespace VeltraObject
