#pragma once

// Gives the system back the memory the program has freed but still holds: after a large
// catalogue is read, the room its reading took (buffers, the index build's tables) is scattered
// among the records kept, and stays resident unless handed back. Takes a few milliseconds for a
// catalogue of 100,000 records, so it is for a moment when nobody waits (once the window shows
// the catalogue).
void ReturnFreedMemory();
