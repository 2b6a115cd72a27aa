// The client's objects as the stand-in keeps them: forms opened from templates, the objects of
// each form with their ToolObjectRecord, and the properties stored on them. Every object is
// named by a non-zero 32-bit handle from a counter that never repeats, so a stale handle finds
// nothing. Forms are "Kez Child" MDI children of the client window, subclassed so that a
// resize reaches the objects and the window's end closes the form.
//
// A template is forms\<8 hex>.frm in the client directory:
//   form <w> <h> <title>
//   object <name> <kind> <tool id> <x> <y> <w> <h>     (w and h of 0 fill the form)
//   atom <set> <atom> <object name|-> <data>           (data: hex:<bytes>, "<text>" or none)
//   control <name> <class> <x> <y> <w> <h> ["<text>"]  a child window of that class
//   property <object name|-> <key> "<text>"            a text property
// Template 0x201261 is built in: the web form, one object of kind 10 and tool 69 filling it;
// so is template 2101777, the download manager, a form without objects, and template 0x28CB8A,
// the document form of 600 x 400, one object of kind 8 and tool 80 filling it.
// Objects of kind 10 carry no window variable. Every object's style bits say WS_VISIBLE: a form
// shows its objects.
// Opening one creates the window, gives the form a global id (its form value, the SID of its
// atoms), sends (8, 0xFF01, 0, record) for each object and then runs the template's atoms.
// Closing one first sends (1, 0xFF01, 52, form).
//
// Services (kind 1):
//   (1, 1, 43)  form value, 1: the form of that value, 0 when none is open
//   (1, 1, 46)  object: the form that holds it; a form answers itself
//   (1, 1, 232) 17, form or object | 3, form value: closes the form
//   (1, 1, 238) 3, form value: shows and activates that form; other values are logged
//   (1, 1, 247) 2, template, 0, 0, form value: opens the template's form with that (non-zero,
//               unused) form value; answers the form, 0 when it did not open (logged)
//   (1, 1, 253) 32: the client's root object
//   (1, 1, 261) 16, object or form: its window
//   (1, 1, 281), (1, 1, 307), (1, 1, 316), (1, 1, 317): logged
//   (1, 1, 312) 16, form, 0, 0, tool: activates the form, focuses its first object of the tool
//   (1, 1, 353) 16, object, 0, 0, tool, window: the object's window becomes that window
//   (1, 2, 0)   template, 0, 0: non-zero for a known template
//   (1, 2, 2)   key, 0, object, buffer of 1024: the text property, cut at 1023 characters
//   (1, 2, 3)   key, 0, object, text: stores a text property
//   (1, 2, 5)   key, 0, object, pointer to the value, 0x10000 | byte count (1 to 8): store
//   (1, 2, 10)  key, 0, object: the stored value, 0 when none
//   (1, 32, 17) the id of the innermost kind 2 send in progress, 0 outside one
//   (1, 32, 26) 0, 0, 0, SID: the form object whose form value is the SID, or 0
// Threads: the user-interface thread only.
#pragma once

#include "kezcore_contract.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kezcore {

void RegisterObjectServices();
void UnregisterObjectServices();

// A fresh handle for a form, object or packet: non-zero, never handed out before.
uint32_t NewObjectHandle();

// Opens the template (its 32-bit number); formValue 0 takes a fresh global id. Answers the
// form's handle, 0 on failure (logged). The objects' creation is followed by the template's
// atoms, then by (10, 0xFF01, 9, 0, 0, form, 0).
uint32_t OpenForm(uint32_t templateId, uint32_t formValue);
// The same with text properties of the form set before its objects are created.
using FormTexts = std::vector<std::pair<uint32_t, std::string>>;
uint32_t OpenFormWith(uint32_t templateId, uint32_t formValue, const FormTexts& formTexts);
// The form that holds an object (a form answers itself), 0 when stale.
uint32_t FormOfObject(uint32_t handle);
// The window of an object or a form, null when none.
HWND WindowOfObject(uint32_t handle);
// The next form opened takes title in place of its template's; empty: the template's again.
void SetNextFormTitle(const std::string& title);
// Closes a form by its handle; false when stale.
bool CloseFormHandle(uint32_t form);
// Closes the form of a form value; false when there is none.
bool CloseFormOfValue(uint32_t formValue);
// The form handle of a form value, 0 when none.
uint32_t FormOfValue(uint32_t formValue);
// The handle of a form's object by its template name, 0 when none.
uint32_t ObjectOfForm(uint32_t form, const std::string& name);
// The record of an object handle, null when stale.
ToolObjectRecord* ObjectRecord(uint32_t object);
// The window of a form, null when stale.
HWND FormWindow(uint32_t form);
// Live forms and properties (for tests).
size_t LiveForms();
size_t LiveProperties();

// Runs one atom of (set, number) with the data for the SID and object; answers the result.
intptr_t RunAtom(int set, int number, const uint8_t* data, size_t length, uint32_t sid,
                 uint32_t object, int32_t* status);

// Kept by the routing export around every kind 2 send.
class AtomSendScope {
public:
    AtomSendScope(int kind, int id);
    ~AtomSendScope();
    AtomSendScope(const AtomSendScope&) = delete;
    AtomSendScope& operator=(const AtomSendScope&) = delete;

private:
    bool counted_;
};

} // namespace kezcore
