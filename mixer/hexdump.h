// Writes a block of bytes to the trace output: one line per 16 bytes, with
// the offset, the bytes in hexadecimal and the printable characters. At most
// 8192 bytes are dumped; a length of 0 writes nothing.
#pragma once

void HexDump(const void* data, unsigned int length);
