// Paths, files and folders. Paths are Windows or POSIX texts; every file
// system access goes through the port layer, which maps them.
// Functions returning a process-wide buffer are not thread-safe: the buffer
// stays valid until the next call of the same function.
#pragma once
#include <cstddef>
#include <cstdio>

// Creates every missing folder of path, one level at a time, by walking the
// process's current directory down it (left in the deepest folder entered).
// Components with a "." (file names, "..") are neither created nor entered.
// True when every folder could be entered; false when the drive does not
// exist or the path is empty or longer than 399 characters (or a component
// longer than 127).
bool MakeDirectoryPath(const char* path);

// True when path names a file that can be opened for reading (a folder is not
// a file).
bool FileExists(const char* path);

// The path (cut to 511 characters) with every "/" turned into "\", in a
// process-wide buffer.
char* ToBackslashes(const char* path);

// Names "%s%04d.%s" (base, number, extension), built in 512 characters.
// Writes the first number from 0 to 9999 whose file does not exist into base
// (size bytes); 1 when found, 0 when all 10000 exist or the name does not fit.
int NextFreeNumberedName(char* base, const char* extension, size_t size);
// Rolling set first..last: the first missing one is written into base and 1
// returned; when all exist the first is removed, the others are renumbered
// down by one and the name numbered last is written into base. 0 when first
// or last is 0 or less, last < first, or the name does not fit.
int RotateNumberedName(char* base, const char* extension, int first, int last, size_t size);

// Copies source into a newly created target in blocks of 512 bytes. 0 done,
// 1 source cannot be opened, 2 target cannot be created, 3 a read or write
// failed on the way.
int CopyFileContents(const char* source, const char* target);

// True when the text after the last "\" or "/" contains no "."; false when it
// does or when there is no separator.
bool IsFolderPath(const char* path);

// Removes the folder and everything below it. Symbolic links are removed,
// never followed. True when the folder itself was removed; "Could not open %s"
// through TraceMessage when a folder cannot be listed.
bool RemoveFolderTree(const char* folder);

// Reads one line (at most 255 characters) of "key=value": the text after the
// first "=" goes into destination (size bytes, may be null) and is read as a
// decimal integer (as ctokenizer::ReadNumber: held at INT_MIN or INT_MAX
// beyond int) into a process-wide last value, which is returned (the
// previous value when the line has 3 characters or fewer, or no "=").
int ReadLineValue(FILE* file, char* destination, size_t size);
