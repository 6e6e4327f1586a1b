// A capture file played back (--play). The driver's capture holds every byte
// it read from the mixer, as it came: no header, no time stamps, no marks
// between connections. The bytes are cut here the way the driver's framer
// cuts them (mixer/ckahuna.h): a start byte met between messages begins a
// message whose length it fixes, and every byte inside a message belongs to
// it, start byte values included. Bytes between messages, which the framer
// drops, go out in front of the message that follows them; what is left
// after the last whole message (noise, a message cut short) goes out last,
// on its own. Each such piece is one message for the rate.
//
// The rate schedules every piece against the client's start, never against
// the piece before: piece i falls due i / rate seconds after the connection,
// so a late send never pushes the later ones back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SimPlayback {
 public:
  enum { DEFAULT_RATE = 100, MAX_RATE = 1000000 };

  explicit SimPlayback(std::vector<unsigned char> bytes);

  // Reads a whole file as it is (binary); false with a readable reason.
  static bool Load(const std::string& path, std::vector<unsigned char>* bytes,
                   std::string* error);

  const std::vector<unsigned char>& Bytes() const { return bytes_; }
  // The pieces the rate counts, and how many of them hold a whole message.
  size_t Pieces() const { return ends_.size(); }
  size_t Messages() const { return messages_; }
  // Bytes that are in no whole message (the framer drops them).
  size_t StrayBytes() const { return stray_; }
  // The offset just after piece `piece` (0 <= piece < Pieces()).
  size_t PieceEnd(size_t piece) const { return ends_[piece]; }

  // How many pieces are due `elapsedUs` microseconds after the start, at
  // `rate` pieces a second (0: all at once).
  size_t PiecesDue(int64_t elapsedUs, int rate) const;
  // The bytes those pieces end at: what a client should have been sent.
  size_t BytesDue(int64_t elapsedUs, int rate) const;
  // When piece `piece` falls due, in microseconds after the start.
  static int64_t DueUs(size_t piece, int rate);

 private:
  std::vector<unsigned char> bytes_;
  std::vector<size_t> ends_;
  size_t messages_ = 0;
  size_t stray_ = 0;
};
