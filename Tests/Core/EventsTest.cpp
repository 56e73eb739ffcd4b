// Named events: dispatch to live callbacks, dead entries after a listener dies, renaming.
#include <gtest/gtest.h>

#include <vector>

#include "Core/Event.h"

// Exercises the path from EventListener::Subscribe through EventManager::Dispatch to the
// callbacks. Entries are kept per event name in the shared manager. A listener that dies or
// unsubscribes has its entry marked dead and skipped, and RemoveDeadListeners takes such entries
// out later.
TEST(EventManager, DispatchCallsLiveCallbacksInOrderAndRenamesTheEvent) {
    EventListener a, b;
    std::vector<std::string> calls;
    a.Subscribe("Test", [&](Event& e) { calls.push_back("a:" + e.name); });
    b.Subscribe("Test", [&](Event& e) { calls.push_back("b:" + std::to_string(e.id)); });
    Event e(7);
    e.name = "Other";
    EventManager::GetInstance()->Dispatch("Test", e);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:Test", "b:7"}));
    EXPECT_EQ(e.name, "Test");

    Event untouched(1);
    untouched.name = "Keep";
    EventManager::GetInstance()->Dispatch("Nobody", untouched); // no entries: nothing happens
    EXPECT_EQ(untouched.name, "Keep");
}

TEST(EventManager, DestroyedListenerLeavesADeadEntryUntilTheSweep) {
    EventManager* m = EventManager::GetInstance();
    int calls = 0;
    {
        EventListener gone;
        gone.Subscribe("Test", [&](Event&) { ++calls; });
    }
    ASSERT_EQ(m->Listeners().at("Test").size(), 1u);
    // The entry outlives its listener, so the pointer must be null and the flag set for Dispatch
    // to pass over it.
    EXPECT_TRUE(m->Listeners().at("Test")[0].removed);
    EXPECT_EQ(m->Listeners().at("Test")[0].listener, nullptr);
    Event e;
    m->Dispatch("Test", e);
    EXPECT_EQ(calls, 0);
    m->RemoveDeadListeners();
    // The sweep empties the list but keeps its key; at() would throw if the name were gone.
    EXPECT_TRUE(m->Listeners().at("Test").empty());
}

TEST(EventManager, CallbackThatUnsubscribesItselfFinishesSafely) {
    EventManager* m = EventManager::GetInstance();
    EventListener self, later;
    std::vector<int> calls;
    self.Subscribe("Test", [&](Event&) {
        m->Unsubscribe("Test", &self);
        // This runs after the unsubscribe and reads a captured reference, so the stored callback
        // must survive its own removal until it returns.
        calls.push_back(1);
    });
    later.Subscribe("Test", [&](Event&) { calls.push_back(2); });
    Event e;
    m->Dispatch("Test", e);
    m->Dispatch("Test", e);
    // The first dispatch gives 1 and 2, the second only 2.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
    m->RemoveDeadListeners();
    EXPECT_EQ(m->Listeners().at("Test").size(), 1u);
    m->Unsubscribe("Test", &self);   // no entry left: nothing happens
    m->Unsubscribe("Missing", &self);
}

TEST(Event, AssignmentCopiesIdAndName) {
    Event a(3), b;
    a.name = "Jump";
    b = a;
    EXPECT_EQ(b.id, 3);
    EXPECT_EQ(b.name, "Jump");
}
