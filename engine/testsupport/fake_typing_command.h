// The typing commands for tests, doing what the engine's document layer does with them: one kit
// undo record per run, extended by every keystroke of the run (pgPrepareUndo with the run's
// verb and the record so far), reversed and re-applied through pgUndo; a forward-delete run is
// redone by deleting again from the selection its first Do found. The text is held by
// reference, so a command outliving its text raises VqNullObject instead of touching it.
#pragma once

class VqKitText;
class VqTypingCommand;

// A new foTypingCommand (forwardDelete 0) for the key, or foForwardDeleteTypingCommand.
VqTypingCommand* NewFakeTypingCommand(VqKitText* text, char key, bool forwardDelete);
