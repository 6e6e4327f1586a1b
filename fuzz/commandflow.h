// What the driver does with a command text from the CSI client, without the
// window: the CSI link's command parser, then the tally engine's handling
// (polls and queries answered from the slot table, info writes stored and
// published). Shared by the targets whose input ends up as a command text.
#pragma once

class ctallyengine;

// The device number the commands must name to be served.
enum { FUZZ_DEVICE = 1 };

// One engine for the process, with its slot table in a data file below the
// fuzz root, TxRx mode, and a revertive hook that checks every revertive:
// for device FUZZ_DEVICE, a slot in 1..4096, a text of at most 255
// characters, and exactly what the slot table holds for that slot. A
// revertive that fails the check aborts.
ctallyengine* FuzzCommandEngine();

// Runs a command text (terminated) through the parser and the engine.
void RunCommandText(const char* text);
