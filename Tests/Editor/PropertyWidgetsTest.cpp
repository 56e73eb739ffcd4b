// Undo history, command closures and the inspector property widgets, driven through a headless
// ImGui context with simulated mouse and keyboard input.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "Editor/PropertyWidgets.h"
#include "VeltraMath.h"
#include "Editor/UndoHistory.h"
#include "Support/Engine/ImGuiContext.h"

namespace {

// Minimal stand-ins for the engine's entities and components: the widgets only need
// handle.Get().GetComponent<C>() (exact type) and handle ==.
struct Vec {
    float x = 0, y = 0, z = 0;
};

// Setter calls in the order they happen, with the body's id and mostly the value, so that tests
// can check who was set, how often and in what sequence.
std::vector<std::string> g_trace;

// The %g format drops trailing zeros, so 10.0f is traced as "10".
std::string Fmt(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

struct Component {
    // The virtual destructor makes the type polymorphic, which typeid needs to report the dynamic
    // type behind a Component pointer.
    virtual ~Component() = default;
};

struct Body : Component {
    explicit Body(int id_ = 0) : id(id_) {}
    int id;
    float mass_ = 5.0f;
    float restitution_ = 1.0f;
    bool ghost_ = false;
    Vec velocity_;
    Vec rotation_;

    void SetMass(float m) {
        mass_ = m;
        g_trace.push_back(std::to_string(id) + ":mass=" + Fmt(m));
    }
    // This setter leaves no trace; the drag tests that use it look at the resulting values.
    void SetRestitution(float r) { restitution_ = r; }
    void SetGhost(bool g) {
        ghost_ = g;
        g_trace.push_back(std::to_string(id) + ":ghost=" + (g ? "1" : "0"));
    }
    void SetVelocity(const Vec& v) {
        velocity_ = v;
        g_trace.push_back(std::to_string(id) + ":vel=" + Fmt(v.x) + "," + Fmt(v.y) + "," + Fmt(v.z));
    }
    // Takes three floats instead of a vector, the other setter form that the widgets and closures
    // must accept.
    void SetRotationF(float x, float y, float z) {
        rotation_ = {x, y, z};
        g_trace.push_back(std::to_string(id) + ":rot");
    }
};

// A subclass is not "exactly" a Body.
struct DerivedBody : Body {};
struct Unrelated : Component {};

struct Entity {
    std::vector<Component*> components;
    template <class T>
    T* GetComponent() {
        // Comparing typeid rejects subclasses, which a dynamic_cast would let through: a
        // DerivedBody is not found when a Body is asked for. The first exact match wins, and null
        // means there is none.
        for (Component* c : components)
            if (typeid(*c) == typeid(T)) return static_cast<T*>(c);
        return nullptr;
    }
};

struct Handle {
    Entity* object;
    int index;
    Entity& Get() const { return *object; }
    bool operator==(const Handle& o) const { return object == o.object && index == o.index; }
};

// N entities, each holding one Body with id i.
struct Scene {
    // Both vectors get their full size before any address is taken. The entities and handles hold
    // raw pointers into them, so neither may grow afterwards, and the scene must outlive any
    // command that is still to be run.
    explicit Scene(int n) : bodies(n), entities(n) {
        for (int i = 0; i < n; ++i) {
            bodies[i].id = i;
            entities[i].components.push_back(&bodies[i]);
            selection.push_back({&entities[i], i});
        }
    }
    std::vector<Body> bodies;
    std::vector<Entity> entities;
    std::vector<Handle> selection;
};

// Returns the live stack, so its size and back() follow every push. The exact counts in the tests
// need the history to be empty when a test starts.
const std::deque<UndoCommand>& UndoStack() { return UndoHistory::GetInstance()->UndoStack(); }

// ---- Undo history and closures ----

TEST(UndoHistoryTest, PushAppendsCopiesInOrderAndRunsNothing) {
    std::vector<std::string> ran;
    // The name is captured by value because the closures outlive the argument, while the results
    // go to the shared list by reference.
    auto command = [&](const std::string& name) {
        return UndoCommand{[&ran, name] { ran.push_back("do " + name); }, [&ran, name] { ran.push_back("undo " + name); }};
    };
    UndoCommand first = command("a");
    UndoHistory::GetInstance()->PushCommand(first);
    first.redo = nullptr; // the history holds its own copy
    UndoHistory::GetInstance()->PushCommand(command("b"));
    UndoHistory::GetInstance()->PushCommand(command("c"));

    EXPECT_TRUE(ran.empty());
    ASSERT_EQ(UndoStack().size(), 3u);
    EXPECT_TRUE(UndoHistory::GetInstance()->RedoStack().empty());
    // Running the stored closures directly bypasses the history, so the stack is not changed while
    // it is being walked.
    for (const auto& c : UndoStack()) {
        c.redo();
        c.undo();
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"do a", "undo a", "do b", "undo b", "do c", "undo c"}));
}

TEST(UndoHistoryTest, CommandBatchRunsInOrderAndAnEmptyEntryThrows) {
    std::vector<int> ran;
    EditorCommandBatch batch{{[&] { ran.push_back(1); }, [&] { ran.push_back(2); }, [&] { ran.push_back(3); }}};
    batch();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    ran.clear();
    // The empty second entry throws when it is called: the first has already run and is not rolled
    // back, and the third is never reached.
    EditorCommandBatch broken{{[&] { ran.push_back(1); }, std::function<void()>{}, [&] { ran.push_back(3); }}};
    EXPECT_THROW(broken(), std::bad_function_call);
    EXPECT_EQ(ran, (std::vector<int>{1}));
}

TEST(UndoHistoryTest, SetterClosuresPassTheirValues) {
    Body body;
    using namespace EditorSetterClosure;
    // The closure is built and called in one expression. Its setter type is a template parameter,
    // so the same closure template serves setters taking a vector and setters taking three floats.
    Vector<Body, decltype(&Body::SetVelocity), Vec>{&body, &Body::SetVelocity, {1, 2, 3}}();
    EXPECT_EQ(body.velocity_.y, 2.0f);
    // A setter taking three floats gets the vector's fields.
    Vector<Body, decltype(&Body::SetRotationF), Vec>{&body, &Body::SetRotationF, {4, 5, 6}}();
    EXPECT_EQ(body.rotation_.z, 6.0f);
    // Values are held in degrees and converted on the call: 90 becomes about 1.5708 radians. The
    // exact comparisons below need the same float factor and a single multiplication.
    VectorDegrees<Body, decltype(&Body::SetRotationF), Vec>{&body, &Body::SetRotationF, {90, -180, 0}}();
    EXPECT_EQ(body.rotation_.x, 90 * 0.017453292f);
    EXPECT_EQ(body.rotation_.y, -180 * 0.017453292f);

    // Holds the old value, then the new one, and reads the flag at each call: true passes 2, and
    // after the flag is cleared the same object passes 1.
    ToggledVector<Body, decltype(&Body::SetVelocity), Vec> toggled{&body, &Body::SetVelocity, {1, 1, 1}, {2, 2, 2}, true};
    toggled();
    EXPECT_EQ(body.velocity_.x, 2.0f);
    toggled.useNew = false;
    toggled();
    EXPECT_EQ(body.velocity_.x, 1.0f);

    ToggledFloat<Body, decltype(&Body::SetMass)> mass{&body, &Body::SetMass, 3.0f, 8.0f, true};
    mass();
    EXPECT_EQ(body.mass_, 8.0f);
    mass.useNew = false;
    mass();
    EXPECT_EQ(body.mass_, 3.0f);

    Float<Body, decltype(&Body::SetMass)>{&body, &Body::SetMass, 11.0f}();
    Bool<Body, decltype(&Body::SetGhost)>{&body, &Body::SetGhost, true}();
    EXPECT_EQ(body.mass_, 11.0f);
    EXPECT_TRUE(body.ghost_);
}

// The engine's vector types: an Angles member set through a setter taking a Vector3, and a
// Vector3 member through one taking three floats.
struct MathBox {
    VeltraMath::Angles rotation_;
    VeltraMath::Vector3 scale_{1, 1, 1};
    // The Vector3 argument is assigned to an Angles member, so the two types differ between the
    // field and its setter and the edit code must convert between them.
    void SetRotation(const VeltraMath::Vector3& a) { rotation_ = a; }
    void SetScale(float x, float y, float z) { scale_ = {x, y, z}; }
};

TEST(VectorEditTest, WorksOnTheEngineVectorTypes) {
    MathBox a, b;
    b.rotation_ = {0.1f, 0.2f, 0.3f};
    std::vector<MathBox*> boxes = {&a, &b};
    const float degrees[3] = {0.0f, 45.0f, 0.0f};
    // The mask picks the axes taken from the array and the factor scales them: 45 degrees is
    // stored as about 0.785 radians in Y, while b keeps its own 0.1 in X.
    PropertyWidgets::ApplyVector(boxes, &MathBox::rotation_, &MathBox::SetRotation, degrees, PropertyWidgets::kAxisY,
                                 PropertyWidgets::kDegreesToRadians);
    EXPECT_EQ(a.rotation_.y, 45 * 0.017453292f);
    EXPECT_EQ(b.rotation_.x, 0.1f);
    EXPECT_EQ(b.rotation_.y, 45 * 0.017453292f);
    // The middle value is a decoy: Y is not in the mask, so the scale there stays 1 instead of
    // becoming 0. A factor of 1.0f stores the values unconverted.
    const float scale[3] = {2.0f, 0.0f, 3.0f};
    PropertyWidgets::ApplyVector(boxes, &MathBox::scale_, &MathBox::SetScale, scale,
                                 PropertyWidgets::kAxisX | PropertyWidgets::kAxisZ, 1.0f);
    EXPECT_EQ(b.scale_.y, 1.0f);
    EXPECT_EQ(b.scale_.z, 3.0f);

    ASSERT_EQ(UndoStack().size(), 2u);
    // Undone newest first, as each command restores the values that were current when it was made.
    UndoStack()[1].undo();
    UndoStack()[0].undo();
    EXPECT_EQ(b.rotation_.y, 0.2f);
    EXPECT_EQ(a.scale_.x, 1.0f);
}

// ---- Widgets through simulated input ----

class WidgetTest : public VeltraTest::ImGuiTest {
protected:
    void SetUp() override {
        VeltraTest::ImGuiTest::SetUp();
        g_trace.clear();
    }

    // Draws one frame; `draw` returns whether its widget applied an edit. Records the last
    // item's rectangle and the current item width.
    bool Frame(const std::function<bool()>& draw) {
        BeginFrame();
        // Width and line start are read before drawing, while the cursor still stands where the
        // widget will begin.
        itemWidth_ = ImGui::CalcItemWidth();
        lineStartX_ = ImGui::GetCursorScreenPos().x;
        bool edited = draw();
        // These describe the last item submitted, so they must be read before anything else is
        // drawn. For a check box followed by a note, that item is the note.
        min_ = ImGui::GetItemRectMin();
        max_ = ImGui::GetItemRectMax();
        lastItemId_ = ImGui::GetItemID();
        EndFrame();
        edits_ += edited ? 1 : 0;
        return edited;
    }

    // The centre of component `i` of an `n`-component field drawn at the recorded rectangle.
    ImVec2 FieldPoint(int i, int n) const {
        const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
        // Repeats how ImGui splits the item width among components. With a width of 304, a spacing
        // of 4 and three components, each gets floor(296 / 3) = 98 pixels, and the centre of
        // component 1 lies 102 + 49 = 151 pixels from the left edge.
        const float one = std::max(1.0f, std::floor((itemWidth_ - spacing * (n - 1)) / n));
        return ImVec2(min_.x + i * (one + spacing) + one * 0.5f, (min_.y + max_.y) * 0.5f);
    }

    // Ctrl+clicks component `i` of the field (turning it into a text box) and types `text`.
    // Returns the text the box started with.
    std::string TypeInto(const std::function<bool()>& draw, const char* text, int i = 0, int n = 1) {
        ImGuiIO& io = ImGui::GetIO();
        // FieldPoint works from the recorded rectangle, so one frame must be drawn before the
        // mouse can be placed.
        Frame(draw); // lay out
        io.MousePos = FieldPoint(i, n);
        Frame(draw); // hover
        io.KeyCtrl = true;
        io.MouseDown[0] = true;
        Frame(draw);
        // Read after the click frame and before any typing, while it still holds the text the box
        // was opened with. The buffer pointer can be null when no box has ever been active.
        std::string initial = ImGui::GetCurrentContext()->InputTextState.InitialTextA.Data
                                  ? ImGui::GetCurrentContext()->InputTextState.InitialTextA.Data
                                  : "";
        io.KeyCtrl = false;
        io.MouseDown[0] = false;
        // The characters are queued together and consumed by the next frame, so "10" arrives as
        // one change and not as 1 followed by 10. They replace the initial text, which a
        // Ctrl+click selects. Enter is not pressed, so the edit has to apply while the box is
        // still active.
        for (const char* c = text; *c; ++c) io.AddInputCharacter(static_cast<unsigned>(*c));
        Frame(draw);
        return initial;
    }

    // Presses the mouse on the field and drags it `dx` pixels over several frames.
    void DragBy(const std::function<bool()>& draw, float dx) {
        ImGuiIO& io = ImGui::GetIO();
        Frame(draw);
        io.MousePos = FieldPoint(0, 1);
        Frame(draw);
        io.MouseDown[0] = true;
        Frame(draw);
        const ImVec2 start = io.MousePos;
        // The movement is spread over ten frames, as a drag field reacts to the mouse change in
        // each frame: 200 pixels become steps of 20, and each frame may apply an edit of its own.
        for (int step = 1; step <= 10; ++step) {
            io.MousePos = ImVec2(start.x + dx * step / 10.0f, start.y);
            Frame(draw);
        }
        io.MouseDown[0] = false;
        Frame(draw);
    }

    // Presses and releases the mouse at the start of the widget's line (a check box).
    void ClickItem(const std::function<bool()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        Frame(draw);
        // Uses the start of the line and not the recorded rectangle for X, because the last item
        // may be the note to the right of the check box.
        io.MousePos = ImVec2(lineStartX_ + 5, (min_.y + max_.y) * 0.5f);
        Frame(draw);
        io.MouseDown[0] = true;
        Frame(draw);
        // A check box toggles on release, so the edit comes in the frame drawn after this.
        io.MouseDown[0] = false;
        Frame(draw);
    }

    bool LastItemIsDifferentValuesNote() const {
        // Plain text has no item ID, which tells the note from a check box. The width then
        // identifies the wording, with half a pixel allowed for rounding.
        return lastItemId_ == 0 && std::abs((max_.x - min_.x) - ImGui::CalcTextSize("- Different Values").x) < 0.5f;
    }

    float itemWidth_ = 0;
    float lineStartX_ = 0;
    ImVec2 min_, max_;
    ImGuiID lastItemId_ = 0;
    // Counts the frames that reported an edit over the whole test; drawing a different widget does
    // not reset it.
    int edits_ = 0;
};

TEST_F(WidgetTest, MultiFloatShowsInfinityForDifferingMassesAndOneEditSetsAll) {
    Scene scene(3);
    scene.bodies[2].mass_ = 7.0f;
    auto draw = [&] { return DrawMultiFloat("Mass", &Body::mass_, &Body::SetMass, scene.selection); };

    // The masses 5, 5 and 7 differ, so the field holds infinity as its mark for mixed values, and
    // the box opens with "inf".
    EXPECT_EQ(TypeInto(draw, "10"), "inf");
    EXPECT_EQ(edits_, 1);
    for (const Body& b : scene.bodies) EXPECT_EQ(b.mass_, 10.0f);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"0:mass=10", "1:mass=10", "2:mass=10"}));

    ASSERT_EQ(UndoStack().size(), 1u);
    g_trace.clear();
    // Calls the closure itself and not the history's own undo, so the command stays on the stack
    // and its redo can be run next.
    UndoStack().back().undo();
    // One command covers the whole selection but remembers a separate old value for each body.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"0:mass=5", "1:mass=5", "2:mass=7"}));
    UndoStack().back().redo();
    for (const Body& b : scene.bodies) EXPECT_EQ(b.mass_, 10.0f);
}

// Over a differing selection, a typed value equal to the first entity's leaves every entity its
// own value; any other value goes to all of them. Either way one command is pushed whose redo
// reproduces the result and whose undo restores the old values.
TEST_F(WidgetTest, MultiFloatTypingTheFirstValueKeepsEachEntitysOwn) {
    struct Case {
        std::vector<float> masses;
        const char* typed;
        std::vector<float> after;
    };
    // Follow the first case: the field shows "inf", 5 is typed, and 5 is what the first body
    // already has, so the third body keeps its 7. In the second case 7 is not the first body's
    // value, so both bodies become 7.
    const Case cases[] = {
        {{5, 5, 7}, "5", {5, 5, 7}},
        {{5, 7}, "7", {7, 7}},  // equal to another entity's value, not the first's
        {{5, 7, 9}, "9", {9, 9, 9}},
    };
    int field = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Scene scene(static_cast<int>(c.masses.size()));
        for (size_t i = 0; i < c.masses.size(); ++i) scene.bodies[i].mass_ = c.masses[i];
        // TypeInto leaves its text box active, so a reused label could carry that state into the
        // next case.
        const std::string label = "Mass##" + std::to_string(field++);  // a fresh field per case
        auto draw = [&] { return DrawMultiFloat(label.c_str(), &Body::mass_, &Body::SetMass, scene.selection); };
        // Commands pile up over the cases, so the check counts from here and not from zero.
        const size_t before = UndoStack().size();
        EXPECT_EQ(TypeInto(draw, c.typed), "inf");
        for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(scene.bodies[i].mass_, c.after[i]) << i;
        ASSERT_EQ(UndoStack().size(), before + 1);
        // No expected value is -1, so the redo passes only if it sets every body, including those
        // whose value the edit had kept.
        for (Body& b : scene.bodies) b.mass_ = -1;
        // Only the newest command is run: older ones refer to bodies of scenes that ended with
        // their loop pass.
        UndoStack().back().redo();
        for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(scene.bodies[i].mass_, c.after[i]) << i;
        UndoStack().back().undo();
        for (size_t i = 0; i < c.masses.size(); ++i) EXPECT_EQ(scene.bodies[i].mass_, c.masses[i]) << i;
    }
}

TEST_F(WidgetTest, MultiFloatIgnoresATypedNonFiniteValue) {
    Scene scene(2);
    auto draw = [&] { return DrawMultiFloat("Mass", &Body::mass_, &Body::SetMass, scene.selection); };
    // Equal masses are shown as a number with two decimals. Infinity is the mark for mixed values,
    // so typing it must not reach a setter or push a command.
    EXPECT_EQ(TypeInto(draw, "inf"), "5.00");
    EXPECT_EQ(edits_, 0);
    EXPECT_EQ(scene.bodies[1].mass_, 5.0f);
    EXPECT_TRUE(UndoStack().empty());
}

TEST_F(WidgetTest, RangedFloatDragStaysWithinItsRangeAndUnlimitedDragDoesNot) {
    Scene scene(2);
    scene.bodies[0].restitution_ = scene.bodies[1].restitution_ = 0.5f;
    // At 0.05 per pixel, 200 pixels would add about 10 to 0.5, far past the upper limit, so the
    // result must sit exactly on 1.
    DragBy([&] {
        return DrawMultiRangedFloat("Restitution", &Body::restitution_, &Body::SetRestitution, 0.05f, 0.0f, 1.0f,
                                    scene.selection);
    }, 200.0f);
    EXPECT_GT(edits_, 0);
    for (const Body& b : scene.bodies) EXPECT_EQ(b.restitution_, 1.0f);

    Scene friction(2);
    friction.bodies[0].restitution_ = friction.bodies[1].restitution_ = 0.0f;
    // Equal limits of 0 and 0 mean no range at all. The drag is worth about -10; the check asks
    // just for less than -1, so the exact start of the drag does not matter.
    DragBy([&] {
        return DrawMultiRangedFloat("Friction", &Body::restitution_, &Body::SetRestitution, 0.05f, 0.0f, 0.0f,
                                    friction.selection);
    }, -200.0f);
    for (const Body& b : friction.bodies) EXPECT_LT(b.restitution_, -1.0f);
    // Every drag step is one command; undoing them newest first gets back to the start.
    for (auto it = UndoStack().rbegin(); it != UndoStack().rend(); ++it) it->undo();
    // Both drags share one stack, so the loop undoes the friction commands first and then those of
    // the first scene.
    EXPECT_EQ(scene.bodies[0].restitution_, 0.5f);
    EXPECT_EQ(friction.bodies[1].restitution_, 0.0f);
}

TEST_F(WidgetTest, MultiVec3EditsOnlyTheTypedAxisAndKeepsEachEntitysOthers) {
    Scene scene(3);
    scene.bodies[0].velocity_ = {1, 2, 3};
    scene.bodies[1].velocity_ = {1, 5, 3};
    scene.bodies[2].velocity_ = {1, 2, 9};
    auto draw = [&] { return DrawMultiVec3("Velocity", &Body::velocity_, &Body::SetVelocity, scene.selection); };

    // X is shared, Y and Z differ.
    EXPECT_EQ(TypeInto(draw, "4", 0, 3), "1.00");
    // Only X is replaced. Y and Z come from each body's own vector, not from the first body or
    // from what the field shows.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"0:vel=4,2,3", "1:vel=4,5,3", "2:vel=4,2,9"}));

    // Typing a differing axis sets it everywhere; the untouched differing axis stays each one's own.
    g_trace.clear();
    EXPECT_EQ(TypeInto(draw, "7", 1, 3), "inf");
    EXPECT_EQ(g_trace, (std::vector<std::string>{"0:vel=4,7,3", "1:vel=4,7,3", "2:vel=4,7,9"}));
    // Infinity stands in the field for a differing axis, so a setter fed straight from the
    // displayed values would store it here.
    for (const Body& b : scene.bodies) {
        EXPECT_TRUE(std::isfinite(b.velocity_.x) && std::isfinite(b.velocity_.y) && std::isfinite(b.velocity_.z));
    }

    ASSERT_EQ(UndoStack().size(), 2u);
    g_trace.clear();
    UndoStack()[1].undo();
    UndoStack()[0].undo();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"0:vel=4,2,3", "1:vel=4,5,3", "2:vel=4,2,9", "0:vel=1,2,3",
                                                 "1:vel=1,5,3", "2:vel=1,2,9"}));
    g_trace.clear();
    // Redone oldest first: each command stores whole vectors, so the reverse order would finish
    // with the older Y values.
    UndoStack()[0].redo();
    UndoStack()[1].redo();
    EXPECT_EQ(scene.bodies[1].velocity_.y, 7.0f);
    EXPECT_EQ(scene.bodies[2].velocity_.z, 9.0f);
}

TEST_F(WidgetTest, MultiRotationShowsDegreesAndStoresRadians) {
    Scene scene(2);
    scene.bodies[0].rotation_ = {0.5f, 0.25f, 0.1f};
    scene.bodies[1].rotation_ = {0.5f, 0.3f, 0.1f};
    auto draw = [&] { return DrawMultiRotation("Rotation", &Body::rotation_, &Body::SetRotationF, scene.selection); };

    // 0.5 radians times 57.2958 is 28.648 degrees, shown with two decimals.
    EXPECT_EQ(TypeInto(draw, "90", 0, 3), "28.65"); // 0.5 rad
    for (const Body& b : scene.bodies) EXPECT_EQ(b.rotation_.x, 90 * 0.017453292f);
    // Untouched axes keep their exact radians rather than a degree round trip.
    EXPECT_EQ(scene.bodies[0].rotation_.y, 0.25f);
    EXPECT_EQ(scene.bodies[1].rotation_.y, 0.3f);
    EXPECT_EQ(scene.bodies[1].rotation_.z, 0.1f);
    ASSERT_EQ(UndoStack().size(), 1u);
    // The undo must hand back the stored radians; converting the displayed 28.65 would give about
    // 0.50004.
    UndoStack().back().undo();
    EXPECT_EQ(scene.bodies[0].rotation_.x, 0.5f);
    EXPECT_EQ(scene.bodies[1].rotation_.x, 0.5f);
}

TEST_F(WidgetTest, MultiBoolShowsTheDifferenceNoteUntilClicked) {
    Scene scene(2);
    auto draw = [&] { return DrawMultiBool("Ghost", &Body::ghost_, &Body::SetGhost, scene.selection); };
    Frame(draw);
    EXPECT_FALSE(LastItemIsDifferentValuesNote());

    // One set flag against one clear flag makes the selection mixed, so the note follows the check
    // box.
    scene.bodies[1].ghost_ = true;
    Frame(draw);
    EXPECT_TRUE(LastItemIsDifferentValuesNote());

    ClickItem(draw); // its last frame is the click
    EXPECT_FALSE(LastItemIsDifferentValuesNote());
    EXPECT_EQ(edits_, 1);
    // The click gives both bodies the same value, and the note is already gone in the frame that
    // applied it.
    EXPECT_TRUE(scene.bodies[0].ghost_);
    EXPECT_TRUE(scene.bodies[1].ghost_);
    Frame(draw);
    EXPECT_FALSE(LastItemIsDifferentValuesNote());

    ASSERT_EQ(UndoStack().size(), 1u);
    g_trace.clear();
    UndoStack().back().undo();
    // The second body was true before and after the click, yet it is part of the command and is
    // set again on undo.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"0:ghost=0", "1:ghost=1"}));
}

TEST_F(WidgetTest, SelectionSkipsMissingAndInexactComponentsAndEditsEachComponentOnce) {
    Scene scene(2);
    scene.bodies[1].mass_ = 7.0f;
    Entity withoutBody, withSubclass;
    Unrelated unrelated;
    DerivedBody derived;
    derived.mass_ = 99.0f;
    withoutBody.components.push_back(&unrelated);
    withSubclass.components.push_back(&derived);
    // Of these entries only the first and third count: the second has no Body, the fourth has just
    // a subclass, and the last two repeat components already taken.
    std::vector<Handle> selection = {scene.selection[0], {&withoutBody, 7}, scene.selection[1],
                                     {&withSubclass, 8}, scene.selection[0], scene.selection[1]};
    auto draw = [&] { return DrawMultiFloat("Mass", &Body::mass_, &Body::SetMass, selection); };

    // The mixed mark comes from 5 against 7; the 99 in the subclass plays no part.
    EXPECT_EQ(TypeInto(draw, "3"), "inf");
    // A repeated component is set once. Recording it again could also save an already edited value
    // as its old one.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"0:mass=3", "1:mass=3"}));
    EXPECT_EQ(derived.mass_, 99.0f);
    ASSERT_EQ(UndoStack().size(), 1u);
    UndoStack().back().undo();
    EXPECT_EQ(scene.bodies[0].mass_, 5.0f);
    EXPECT_EQ(scene.bodies[1].mass_, 7.0f);

    // A selection in which nobody has the component draws nothing.
    std::vector<Handle> none = {{&withoutBody, 7}};
    // The last-item state belongs to the frame being built, so the comparison is made inside the
    // callback, right around the call.
    Frame([&] {
        ImGui::Text("before");
        const ImGuiID before = ImGui::GetItemID();
        bool edited = DrawMultiFloat("Mass", &Body::mass_, &Body::SetMass, none);
        EXPECT_EQ(ImGui::GetItemID(), before);
        return edited;
    });
}

TEST_F(WidgetTest, SingleWidgetsPushOneCommandThenApply) {
    Body body;
    body.rotation_ = {0.2f, 0.0f, 0.0f};
    // Component 0 of 3 is the X angle, typed in degrees and stored in radians.
    TypeInto([&] { return DrawSingleRotation("Rotation", &body, &Body::rotation_, &Body::SetRotationF); }, "90", 0, 3);
    EXPECT_EQ(body.rotation_.x, 90 * 0.017453292f);
    ASSERT_EQ(UndoStack().size(), 1u);
    // Undo and redo are called on the stored command, so the stack keeps its size and the count
    // further down still includes this edit.
    UndoStack().back().undo();
    EXPECT_EQ(body.rotation_.x, 0.2f); // the old radians, not a degree round trip
    UndoStack().back().redo();
    EXPECT_EQ(body.rotation_.x, 90 * 0.017453292f);

    // Component 2 of 3 is Z, which also checks that the last part of the field is hit.
    TypeInto([&] { return DrawSingleVec3("Velocity", &body, &Body::velocity_, &Body::SetVelocity); }, "6", 2, 3);
    EXPECT_EQ(body.velocity_.z, 6.0f);
    TypeInto([&] { return DrawSingleFloat("Mass", &body, &Body::mass_, &Body::SetMass); }, "12");
    EXPECT_EQ(body.mass_, 12.0f);
    ClickItem([&] { return DrawSingleBool("Ghost", &body, &Body::ghost_, &Body::SetGhost); });
    EXPECT_TRUE(body.ghost_);

    ASSERT_EQ(UndoStack().size(), 4u);
    // Each widget added one command: rotation, velocity, mass, then ghost. Undoing from the back
    // returns the body to its state before the first edit, the 0.2 radians included.
    for (auto it = UndoStack().rbegin(); it != UndoStack().rend(); ++it) it->undo();
    EXPECT_FALSE(body.ghost_);
    EXPECT_EQ(body.mass_, 5.0f);
    EXPECT_EQ(body.velocity_.z, 0.0f);
    EXPECT_EQ(body.rotation_.x, 0.2f);
}

} // namespace
