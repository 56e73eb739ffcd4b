// Component pools: chunks, the LIFO free list, construction and destruction in place,
// alignment, updates, the leak line and the exhaustion assertion.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "Core/Log.h"
#include "Scene/ComponentPool.h"
#include "Support/TempFolder.h"

namespace {

// Shared by the tests in this program. g_updates is zeroed before it is checked, but g_live is
// never reset, so tests have to return what they grab to keep its count usable.
int g_updates = 0;
int g_live = 0;

// Makes construction, destruction and updates visible from outside: g_live rises and falls with
// the object's lifetime, while updates shows which instance ran.
class Counter : public VeltraObject::Component {
public:
    Counter() {
        typeName = "Counter";
        ++g_live;
    }
    ~Counter() override { --g_live; }
    void RegisterProperties() override {}
    void Initialise() override {}
    void Start() override {}
    void Update(float) override {
        ++g_updates;
        ++updates;
    }
    int updates = 0;
};

// A component that needs more than the default alignment.
class Wide : public VeltraObject::Component {
public:
    Wide() { typeName = "Wide"; }
    void RegisterProperties() override {}
    void Initialise() override {}
    void Start() override {}
    void Update(float) override {}
    // The 64-byte alignment of this array raises that of the whole class, so a chunk with default
    // alignment would not be enough.
    alignas(64) float lanes[16] = {};
};

// A component with its own liveness rule and paused work, as the camera and script pools have.
class Special : public Counter {
public:
    bool ownFlag = false;
    int pausedRuns = 0;
};

std::string LogText() { return VeltraTest::ReadTextFile(Log::GetInstance()->Path()); }

// Stands in for the chunk allocator and reports exhaustion by returning null.
void* FailingAllocator(size_t) { return nullptr; }

} // namespace

// Must come before the first use of ComponentPool<Special>, because a specialisation declared
// after the template is instantiated for that type is not allowed.
template <>
struct ComponentPoolTraits<Special> {
    static bool IsLive(const Special& c) { return c.ownFlag; }
    static constexpr bool kHasPausedUpdate = true;
    static void PausedUpdate(Special& c, float) { ++c.pausedRuns; }
};

// The constructor already holds one chunk of 3 slots. Grabs 0 to 2 use it up and grab 3 adds a
// second chunk, so indices run on from 0 to 5 and the free list ends empty.
TEST(ComponentPool, GrowsByWholeChunksAndKeepsEverySlotInIndexOrder) {
    ComponentPool<Counter> pool(3);
    EXPECT_EQ(pool.GetChunkCapacity(), 3u);
    EXPECT_EQ(pool.GetTotalSlots(), 3u);
    std::vector<ComponentHandle> handles;
    for (int i = 0; i < 3; ++i) handles.push_back(pool.GrabComponent());
    EXPECT_EQ(pool.ChunkStarts().size(), 1u);
    for (int i = 3; i < 6; ++i) handles.push_back(pool.GrabComponent());
    EXPECT_EQ(pool.ChunkStarts().size(), 2u);
    EXPECT_EQ(pool.GetTotalSlots(), 6u);
    ASSERT_EQ(pool.Slots().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(handles[static_cast<size_t>(i)].index, i);
        EXPECT_EQ(pool.Slots()[static_cast<size_t>(i)]->index, i);
        EXPECT_TRUE(pool.Slots()[static_cast<size_t>(i)]->inUse);
        auto* c = static_cast<Counter*>(handles[static_cast<size_t>(i)].component);
        EXPECT_EQ(c->poolIndex, i);
        EXPECT_EQ(c->self, c);
    }
    EXPECT_EQ(pool.FreeHead(), nullptr);
    EXPECT_EQ(pool.GetLiveCount(), 6);
    EXPECT_EQ(pool.GetTotalGrabs(), 6);
    // ReturnComponent clears the handle passed to it, so the loop takes references.
    for (auto& h : handles) pool.ReturnComponent(h);
}

// Slot 1 is returned while slot 3 has never been used; the next grab must prefer slot 1. The
// totals then read 4 grabs less 1 return, leaving 3 live.
TEST(ComponentPool, AReturnedSlotIsClearedAndReusedFirst) {
    ComponentPool<Counter> pool(4);
    ComponentHandle a = pool.GrabComponent(), b = pool.GrabComponent(), c = pool.GrabComponent();
    VeltraObject::Component* address = b.component;
    pool.ReturnComponent(b);
    EXPECT_EQ(b.component, nullptr);
    EXPECT_EQ(g_live, 2); // destroyed in place
    // Cleared apart from the free-list link in the first word.
    const auto* slot = pool.Slots()[1];
    // The check starts after the first pointer-sized word, which links the free slot to the next
    // one.
    for (size_t i = sizeof(void*); i < sizeof(Counter); ++i) ASSERT_EQ(slot->storage[i], 0) << "byte " << i;
    EXPECT_FALSE(slot->inUse);

    ComponentHandle again = pool.GrabComponent();
    EXPECT_EQ(again.index, 1);
    EXPECT_EQ(again.component, address); // never moved, reused last in first out
    EXPECT_EQ(g_live, 3);
    EXPECT_EQ(pool.GetLiveCount(), 3);
    EXPECT_EQ(pool.GetTotalGrabs(), 4);
    EXPECT_EQ(pool.GetTotalReturns(), 1);
    for (auto* h : {&a, &c, &again}) pool.ReturnComponent(*h);
}

TEST(ComponentPool, ReturningANullHandleTheSameComponentTwiceOrAStrangerChangesNothing) {
    ComponentPool<Counter> pool(2);
    ComponentHandle none;
    pool.ReturnComponent(none);
    EXPECT_EQ(pool.GetTotalReturns(), 0);
    EXPECT_EQ(pool.GetLiveCount(), 0);

    ComponentHandle h = pool.GrabComponent();
    // Returning h clears just h; the copy still points at the destroyed component, which is what
    // makes the second return a real double return.
    ComponentHandle copy = h;
    pool.ReturnComponent(h);
    pool.ReturnComponent(copy); // would otherwise link the slot into the free list twice
    EXPECT_EQ(copy.component, nullptr);
    EXPECT_EQ(pool.GetTotalReturns(), 1);
    EXPECT_EQ(pool.GetLiveCount(), 0);
    // The pool has two slots. Had the double return linked one of them twice, both grabs could
    // receive the same address.
    ComponentHandle x = pool.GrabComponent(), y = pool.GrabComponent();
    EXPECT_NE(x.component, y.component);

    // A component of another pool is not this pool's to destroy or to link into its free list.
    ComponentPool<Counter> other(2);
    ComponentHandle foreign = other.GrabComponent();
    // The wrong pool gets a copy, so foreign stays valid for the return to its owner afterwards.
    ComponentHandle misdirected = foreign;
    const int live = g_live;
    pool.ReturnComponent(misdirected);
    EXPECT_EQ(g_live, live);
    EXPECT_EQ(pool.GetTotalReturns(), 1);
    EXPECT_EQ(pool.GetLiveCount(), 2);
    EXPECT_EQ(other.GetLiveCount(), 1);
    other.ReturnComponent(foreign);
    EXPECT_EQ(g_live, live - 1);

    pool.ReturnComponent(x);
    pool.ReturnComponent(y);
    EXPECT_EQ(pool.GetLiveCount(), 0);
}

// One component for each case: a is grabbed and active, b is grabbed but not active, and c was
// active when it was returned. Just a may be updated or listed.
TEST(ComponentPool, UpdateAndGetAllActiveSeeOnlyGrabbedActiveComponents) {
    ComponentPool<Counter> pool(4);
    ComponentHandle a = pool.GrabComponent(), b = pool.GrabComponent(), c = pool.GrabComponent();
    a.component->active = true;
    c.component->active = true;
    pool.ReturnComponent(c);
    g_updates = 0;
    pool.Update(0.016f);
    EXPECT_EQ(g_updates, 1);
    EXPECT_EQ(static_cast<Counter*>(a.component)->updates, 1);
    EXPECT_EQ(pool.GetAllActive(), (std::vector<VeltraObject::Component*>{a.component}));
    pool.PausedUpdate(0.016f); // nothing for an ordinary pool
    EXPECT_EQ(g_updates, 1);
    pool.ReturnComponent(a);
    pool.ReturnComponent(b);
}

// Seven grabs from chunks of 3 span three chunks, so this covers the start of each chunk as well
// as the spacing between slots inside it.
TEST(ComponentPool, SlotsAreAlignedForTheirType) {
    ComponentPool<Wide> pool(3);
    std::vector<ComponentHandle> handles;
    for (int i = 0; i < 7; ++i) handles.push_back(pool.GrabComponent());
    for (auto& h : handles) {
        auto* w = static_cast<Wide*>(h.component);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % alignof(Wide), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(w->lanes) % 64, 0u);
    }
    for (auto& h : handles) pool.ReturnComponent(h);
}

// With one slot per chunk the second grab needs a second chunk, giving 2 slots in total.
TEST(ComponentPool, ACapacityOfZeroMeansOne) {
    ComponentPool<Counter> pool(0);
    EXPECT_EQ(pool.GetChunkCapacity(), 1u);
    ComponentHandle a = pool.GrabComponent(), b = pool.GrabComponent();
    EXPECT_EQ(pool.GetTotalSlots(), 2u);
    pool.ReturnComponent(a);
    pool.ReturnComponent(b);
}

TEST(ComponentPool, APoolWithAComponentStillInUseWritesOneLeakLine) {
    { ComponentPool<Counter> clean(2); ComponentHandle h = clean.GrabComponent(); clean.ReturnComponent(h); }
    EXPECT_EQ(LogText(), "");
    {
        ComponentPool<Counter> leaky(2);
        leaky.GrabComponent();
        leaky.GrabComponent();
    }
    EXPECT_EQ(LogText(), "ComponentPool of type class (anonymous namespace)::Counter potentially leaking! \n");
}

// A chunk is allocated in two places, the constructor and a grab that finds no free slot. Each
// must throw and log its own signature and line number.
TEST(ComponentPool, AFailedChunkAllocationIsAnAssertion) {
    struct Case {
        bool inConstructor;
        std::string signature;
        int line;
    };
    const Case cases[] = {
        {true, "__thiscall ComponentPool<class (anonymous namespace)::Counter>::ComponentPool(unsigned int)", 155},
        {false, "class ComponentHandle __thiscall ComponentPool<class (anonymous namespace)::Counter>::GrabComponent(void)",
         339},
    };
    const std::string message =
        "\"ComponentPool gave up allocating a chunk: how many components are you trying to create?\"";
    std::string expected;
    for (const Case& c : cases) {
        std::unique_ptr<ComponentPool<Counter>> pool;
        // This pool is built, and its single slot taken, while allocation still works; the next
        // grab then has to ask for a new chunk and fails.
        if (!c.inConstructor) pool = std::make_unique<ComponentPool<Counter>>(1);
        ComponentHandle first;
        if (pool) first = pool->GrabComponent();
        ComponentPoolDetail::SetChunkAllocatorForTests(&FailingAllocator);
        try {
            if (c.inConstructor) ComponentPool<Counter> doomed(5);
            else pool->GrabComponent();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message);
        }
        // The replacement allocator is global, so it is removed before anything else can need a
        // chunk.
        ComponentPoolDetail::SetChunkAllocatorForTests(nullptr);
        if (pool) {
            EXPECT_EQ(pool->GetLiveCount(), 1); // the pool is unharmed
            pool->ReturnComponent(first);
        }
        // The log keeps the lines of both cases, so the expected text grows with each pass and is
        // compared once at the end.
        expected += "Expression " + message + " crashed in function \"" + c.signature + "\" at line " +
                    std::to_string(c.line) + " in file named \"Scene\\ComponentPool\"\n";
    }
    EXPECT_EQ(LogText(), expected);
}

// The two flags are set crosswise: a has just active, b has just ownFlag. Update and GetAllActive
// follow IsLive and see b alone.
TEST(ComponentPool, ATypeCanChangeWhatCountsAsLiveAndWhatRunsWhilePaused) {
    ComponentPool<Special> pool(2);
    ComponentHandle a = pool.GrabComponent(), b = pool.GrabComponent();
    auto* sa = static_cast<Special*>(a.component);
    auto* sb = static_cast<Special*>(b.component);
    sa->active = true;  // the component flag is not what this pool tests
    sb->ownFlag = true;
    pool.Update(0.1f);
    EXPECT_EQ(sa->updates, 0);
    EXPECT_EQ(sb->updates, 1);
    EXPECT_EQ(pool.GetAllActive(), (std::vector<VeltraObject::Component*>{sb}));
    pool.PausedUpdate(0.1f);
    // The paused update reaches both grabbed components, including a, which IsLive rejects.
    EXPECT_EQ(sa->pausedRuns, 1);
    EXPECT_EQ(sb->pausedRuns, 1);
    pool.ReturnComponent(a);
    pool.ReturnComponent(b);
}
