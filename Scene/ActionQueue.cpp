/*
 * Manages a deque of raw action pointers that the queue owns: copies clone the actions, moves take
 * them over.
 */
#include "Scene/ActionQueue.h"

#include <utility>

ActionQueue::ActionQueue(const ActionQueue& other) {
    for (ActionTypes* a : other.actions) actions.push_back(a->Clone());
}

ActionQueue& ActionQueue::operator=(const ActionQueue& other) {
    if (this == &other) return *this;
    // Cloning into a local first leaves this queue untouched if a Clone throws; after the swap the
    // local's destructor deletes the old actions.
    ActionQueue copy(other);
    std::swap(actions, copy.actions);
    return *this;
}

ActionQueue::ActionQueue(ActionQueue&& other) noexcept : actions(std::move(other.actions)) { other.actions.clear(); }

ActionQueue& ActionQueue::operator=(ActionQueue&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    std::swap(actions, other.actions);
    return *this;
}

ActionQueue::~ActionQueue() { Clear(); }

void ActionQueue::Push(ActionTypes* action) {
    if (action) actions.push_back(action);
}

void ActionQueue::StepFront(float dt) {
    if (actions.empty()) return;
    ActionTypes* front = actions.front();
    if (!front->Update(dt)) return;
    // The action may have cleared or changed the queue while it ran.
    if (!actions.empty() && actions.front() == front) {
        actions.pop_front();
        delete front;
    }
}

void ActionQueue::Clear() {
    // The list is detached before any delete, so an action's destructor that reaches this queue
    // finds it empty, not full of dangling pointers.
    std::deque<ActionTypes*> old;
    std::swap(old, actions);
    for (ActionTypes* a : old) delete a;
}
