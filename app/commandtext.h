// Small pieces of the handling of incoming command texts, kept apart from the
// window so that they can be checked on their own.
#pragma once

// Reads up to `max` decimal numbers separated by white space from `text`, in
// the manner of sscanf with "%d %d %d %d": blanks are skipped, a number may
// carry a sign, reading stops at the first thing that is not a number.
// Numbers beyond the range of int are held at INT_MIN/INT_MAX rather than
// wrapping. Returns how many numbers were read.
int ReadCommandNumbers(const char* text, int* numbers, int max);

// Slot under which an info write is stored and published: 4095 and 4096
// trade places, every other slot stays.
int InfoWriteSlot(int slot);
