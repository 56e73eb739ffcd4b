#pragma once
// Each entity's first-in first-out queue of timed actions; only the front action runs.
//
// The concrete actions (sequences, groups, waits and their tween steps) and the queue's
// script-facing operations (Wait, Repeat) come with the scripting layer, which derives them
// from ActionTypes and adds the operations here. The engine side needs only what is below:
// stepping the front action and clearing the queue.
#include <cstddef>
#include <deque>

class ActionTypes {
public:
    ActionTypes() = default;
    explicit ActionTypes(int kind_) : kind(kind_) {}
    virtual ~ActionTypes() = default;
    // Advances the action by dt seconds; true when it is done.
    virtual bool Update(float dt) = 0;
    // A new, separately owned copy.
    virtual ActionTypes* Clone() const = 0;

    int kind = 0; // 0 sequence, 1 group, 2 wait
};

class ActionQueue {
public:
    ActionQueue() = default;
    // A copy holds clones of the other queue's actions, so no action is ever owned twice.
    ActionQueue(const ActionQueue& other);
    ActionQueue& operator=(const ActionQueue& other);
    ActionQueue(ActionQueue&& other) noexcept;
    ActionQueue& operator=(ActionQueue&& other) noexcept;
    ~ActionQueue();

    // Takes ownership of `action` and puts it at the back.
    void Push(ActionTypes* action);
    // Runs the front action's Update(dt); when it reports done it is deleted and removed.
    void StepFront(float dt);
    // Deletes every queued action and empties the queue.
    void Clear();

    bool Empty() const { return actions.empty(); }
    size_t Size() const { return actions.size(); }
    ActionTypes* Front() const { return actions.empty() ? nullptr : actions.front(); }

    std::deque<ActionTypes*> actions; // owned
};
