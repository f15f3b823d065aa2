#pragma once
// The wiring of Karto's program block (app/main.cpp calls both in this order).
class TMainForm;

// The units of the other folders register with the main window and with each other, before it
// exists: the browse window, its commands, the record editor, the reference list, the first start.
void RegisterUnits();

// The main window's menu commands whose dialogs live in other folders.
void WireMenuCommands(TMainForm& form);
