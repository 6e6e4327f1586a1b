// The mixer simulator's script language: one command per line.
//
//   stb class=1 super=0 source=4 on           programme bank source tally
//   btb me=0 hi=2 lo=1 class=1 source=9 on    M/E bank source tally
//   out me=0 output=3 on                      M/E output on programme
//   hex 55 aa 01                              raw bytes, sent as they are
//   sleep 200                                 pause (milliseconds)
//   wait-client [count]                       wait for that many clients (1)
//   close                                     close every client connection
//   flap MS                                   go down and up every MS ms (0: stay up)
//   split N / garbage N                       change those options from here on
//   quit                                      end the script
//
// Blank lines and lines starting with '#' do nothing.
#pragma once
#include <string>
#include <vector>

struct SimCommand {
  enum Kind { NOTHING, SEND, SLEEP, WAIT_CLIENT, CLOSE, SPLIT, GARBAGE, QUIT, FLAP };
  Kind kind = NOTHING;
  // SEND: the bytes; message is true for stb/btb/out (garbage goes only
  // before messages) and false for hex.
  std::vector<unsigned char> bytes;
  bool message = false;
  // SEND of stb/btb/out: the tally item the message sets (its fields without
  // on/off), so that the last message of each item makes the mixer's state.
  std::string item;
  // SLEEP: milliseconds; WAIT_CLIENT: client count; SPLIT, GARBAGE: bytes;
  // FLAP: the period in milliseconds.
  int value = 0;
};

// Parses one script line. False with a readable reason on a bad line.
bool ParseSimLine(const std::string& line, SimCommand* command, std::string* error);

// Describes the usage of the script language for --help.
const char* SimScriptHelp();
