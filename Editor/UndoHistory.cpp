/*
 * Stores each new edit and discards redo entries it outdates.
 */
#include "Editor/UndoHistory.h"

void UndoHistory::PushCommand(const UndoCommand& command) {
    undoStack_.push_back(command);
    redoStack_.clear();
}
