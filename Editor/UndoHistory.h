#pragma once
// The editor's record of property edits. Every inspector edit pushes one command and then
// applies the change itself; the history never runs a command on push.
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "Core/Singleton.h"

// One recorded edit: `redo` applies it, `undo` takes it back.
struct UndoCommand {
    std::function<void()> redo;
    std::function<void()> undo;
};

// Runs a captured list of functions in order. An empty entry throws std::bad_function_call.
struct EditorCommandBatch {
    std::vector<std::function<void()>> functions;

    void operator()() const {
        for (const auto& f : functions) f();
    }
};

class UndoHistory {
    VELTRA_SINGLETON(UndoHistory)
public:
    // Appends a copy of `command` to the undo stack and empties the redo stack.
    // Neither function of the command runs here.
    void PushCommand(const UndoCommand& command);

    const std::deque<UndoCommand>& UndoStack() const { return undoStack_; }
    const std::deque<UndoCommand>& RedoStack() const { return redoStack_; }

private:
    UndoHistory() = default;
    ~UndoHistory() = default;

    std::deque<UndoCommand> undoStack_;
    std::deque<UndoCommand> redoStack_;
};
