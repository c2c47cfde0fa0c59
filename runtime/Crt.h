#pragma once
// The keyboard test: INT 16h function 01h. True while a keystroke waits in the BIOS buffer;
// it never removes the keystroke.
bool KeyWaiting();
