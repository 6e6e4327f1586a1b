/*
 * Turns one script line into a SimCommand. The tally verbs (stb, btb, out) read their key=value
 * and on/off tokens through ParseFields into a Fields record, encode them with the kahuna
 * builders, and record an item key for the message. hex collects raw bytes. The other verbs take
 * at most one number, each with its own range. ParseNumber is the one number reader under all of
 * them.
 */
#include "tools/mixer-sim/simscript.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "mixer/kahunamessages.h"

namespace {

// A number in decimal or with a 0x prefix, within [low, high].
bool ParseNumber(const std::string& text, long low, long high, long* value) {
  // An empty value, as in "source=", fails here and not in strtol.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 lets strtol take decimal, a 0x prefix, and also a leading 0 as octal ("010" is 8).
  const long v = std::strtol(text.c_str(), &end, 0);
  // Rejects overflow (ERANGE), text with no digits, and trailing characters such as "12x".
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// Defaults for fields left out: class 1, the rest 0. type -1 keeps the builder's own type, and
// srchi/srclo -1 keep the source bytes the builder wrote.
struct Fields {
  long cls = 1, super = 0, source = 0, me = 0, hi = 0, lo = 0, output = 0, type = -1;
  long srchi = -1, srclo = -1;
  int onOff = -1;  // 1 on, 0 off, -1 not given
};

// Reads every token to the end of the line. on and off may stand anywhere, and the last one wins.
bool ParseFields(std::istringstream& in, const char* allowed, Fields* f, std::string* error) {
  std::string token;
  while (in >> token) {
    if (token == "on" || token == "off") {
      f->onOff = token == "on" ? 1 : 0;
      continue;
    }
    const size_t eq = token.find('=');
    const std::string key = eq == std::string::npos ? token : token.substr(0, eq);
    const std::string text = eq == std::string::npos ? "" : token.substr(eq + 1);
    // Padding with spaces means only whole names match: "so" is looked up as " so " and is not
    // found inside " source ".
    const std::string quoted = " " + key + " ";
    // A bare word without '=' is unknown even when its name is in the allowed list.
    if (eq == std::string::npos || std::string(allowed).find(quoted) == std::string::npos) {
      *error = "unknown field '" + token + "'";
      return false;
    }
    long* target = nullptr;
    // Byte fields go up to 255; source and output go up to the two-byte maximum.
    long high = 255;
    if (key == "class") target = &f->cls;
    else if (key == "super") target = &f->super;
    else if (key == "me") target = &f->me;
    else if (key == "hi") target = &f->hi;
    else if (key == "lo") target = &f->lo;
    else if (key == "type") target = &f->type;
    else if (key == "srchi") target = &f->srchi;
    else if (key == "srclo") target = &f->srclo;
    else if (key == "source") { target = &f->source; high = kahuna::MAX_TWO_BYTE_NUMBER; }
    else if (key == "output") { target = &f->output; high = kahuna::MAX_TWO_BYTE_NUMBER; }
    if (target == nullptr || !ParseNumber(text, 0, high, target)) {
      *error = "bad value in '" + token + "' (0 to " + std::to_string(high) + ")";
      return false;
    }
  }
  // A tally message must say on or off; the fields alone are not enough.
  if (f->onOff < 0) {
    *error = "say 'on' or 'off'";
    return false;
  }
  return true;
}

}  // namespace

bool ParseSimLine(const std::string& line, SimCommand* command, std::string* error) {
  *command = SimCommand();
  std::istringstream in(line);
  std::string verb;
  // A blank line, or one whose first token starts with '#', gives a NOTHING command and no error.
  if (!(in >> verb) || verb[0] == '#') return true;

  if (verb == "stb" || verb == "btb" || verb == "out") {
    Fields f;
    // Each verb accepts only its own fields, so "out class=2" fails as an unknown field.
    const char* allowed = verb == "stb"   ? " class super source srchi srclo "
                          : verb == "btb" ? " me hi lo class super source srchi srclo type "
                                          : " me output type ";
    if (!ParseFields(in, allowed, &f, error)) return false;
    unsigned char buffer[kahuna::MAX_LENGTH];
    int length;
    // out has no source bytes to patch, so its positions stay -1.
    int hiAt = -1, loAt = -1;
    if (verb == "stb") {
      length = kahuna::BuildStb(buffer, f.cls, f.super, f.source, f.onOff == 1);
      hiAt = kahuna::STB_SOURCE_HI;
      loAt = kahuna::STB_SOURCE_LO;
    } else if (verb == "btb") {
      length = kahuna::BuildBtb(buffer, f.me, f.hi, f.lo, f.cls, f.super, f.source, f.onOff == 1,
                                f.type < 0 ? static_cast<long>(kahuna::BTB_TYPE_VALUE) : f.type);
      hiAt = kahuna::BTB_SOURCE_HI;
      loAt = kahuna::BTB_SOURCE_LO;
    } else {
      length = kahuna::BuildOutputStatus(buffer, f.me, f.output, f.onOff == 1,
                                         f.type < 0 ? static_cast<long>(kahuna::OUTPUT_TYPE_VALUE) : f.type);
    }
    // Raw source bytes, for pairs the number form cannot give (low byte 255).
    if (f.srchi >= 0 && hiAt >= 0) buffer[hiAt] = static_cast<unsigned char>(f.srchi);
    // Raw bytes are written over what the builder encoded, so they win over source=.
    if (f.srclo >= 0 && loAt >= 0) buffer[loAt] = static_cast<unsigned char>(f.srclo);
    command->kind = SimCommand::SEND;
    command->message = true;
    command->bytes.assign(buffer, buffer + length);
    // The source as the bytes that went out (srchi and srclo may set them).
    const long hi = hiAt >= 0 ? buffer[hiAt] : -1;
    const long lo = loAt >= 0 ? buffer[loAt] : f.output;
    // on/off is left out, so the on and the off message of one tally share an item and the later
    // one replaces the earlier.
    for (long v : {f.me, f.hi, f.lo, f.cls, f.super, f.type, hi, lo}) verb += " " + std::to_string(v);
    command->item = verb;
    return true;
  }

  if (verb == "hex") {
    std::string token;
    while (in >> token) {
      // Each token loses its own 0x prefix, so "0x55 aa" and "55 aa" give the same bytes.
      if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        token = token.substr(2);
      }
      // An odd count gains a leading zero: "abc" becomes the bytes 0a and bc.
      if (token.size() % 2 == 1) token = "0" + token;
      for (size_t i = 0; i < token.size(); i += 2) {
        long v;
        const std::string pair = "0x" + token.substr(i, 2);
        // Both characters must be hex digits themselves, which keeps a pair to exactly two digits.
        if (!ParseNumber(pair, 0, 255, &v) || !isxdigit(static_cast<unsigned char>(token[i])) ||
            !isxdigit(static_cast<unsigned char>(token[i + 1]))) {
          *error = "bad hex byte '" + token + "'";
          return false;
        }
        command->bytes.push_back(static_cast<unsigned char>(v));
      }
    }
    // "hex" with no bytes is an error rather than an empty send.
    if (command->bytes.empty()) {
      *error = "hex needs at least one byte";
      return false;
    }
    command->kind = SimCommand::SEND;
    // Not a message, so no garbage bytes are put in front of it.
    command->message = false;
    return true;
  }

  if (verb != "sleep" && verb != "wait-client" && verb != "split" && verb != "garbage" &&
      verb != "close" && verb != "quit" && verb != "flap") {
    *error = "unknown command '" + verb + "'";
    return false;
  }
  // Commands with at most one number.
  std::string arg, extra;
  in >> arg;
  // A second argument is an error for every one of these verbs.
  if (in >> extra) {
    *error = "unexpected '" + extra + "' after '" + verb + " " + arg + "'";
    return false;
  }
  long v = 0;
  if (verb == "sleep") {
    if (!ParseNumber(arg, 0, 3600000, &v)) {
      *error = "sleep needs milliseconds (0 to 3600000)";
      return false;
    }
    command->kind = SimCommand::SLEEP;
  } else if (verb == "wait-client") {
    // With no argument, one client is awaited.
    v = 1;
    if (!arg.empty() && !ParseNumber(arg, 1, 1000, &v)) {
      *error = "wait-client takes a client count (1 to 1000)";
      return false;
    }
    command->kind = SimCommand::WAIT_CLIENT;
  } else if (verb == "split" || verb == "garbage") {
    if (!ParseNumber(arg, 0, 65536, &v)) {
      *error = verb + " needs a byte count (0 to 65536)";
      return false;
    }
    command->kind = verb == "split" ? SimCommand::SPLIT : SimCommand::GARBAGE;
  } else if (verb == "flap") {
    if (!ParseNumber(arg, 0, 3600000, &v)) {
      *error = "flap needs milliseconds (0 to 3600000; 0 stops flapping)";
      return false;
    }
    command->kind = SimCommand::FLAP;
  } else if (verb == "close" || verb == "quit") {
    // close and quit take nothing at all.
    if (!arg.empty()) {
      *error = verb + " takes no argument";
      return false;
    }
    command->kind = verb == "close" ? SimCommand::CLOSE : SimCommand::QUIT;
  }
  // Every accepted range fits in an int. close and quit leave it 0.
  command->value = static_cast<int>(v);
  return true;
}

// The usage text for --help; it describes the same verbs and fields that ParseSimLine accepts.
const char* SimScriptHelp() {
  return "Script commands (one per line; '#' starts a comment line):\n"
         "  stb class=C super=S source=N on|off\n"
         "      programme bank source tally (start byte 0xF1, 24 bytes)\n"
         "  btb me=M hi=H lo=L class=C super=S source=N on|off [type=T]\n"
         "      M/E bank source tally (0xF2, 16 bytes); me counts from 0, type is 2\n"
         "  out me=M output=O on|off [type=T]\n"
         "      M/E output on programme (0xF3, 24 bytes); type is 5\n"
         "      Fields left out are 0 (class is 1). source and output go out as a\n"
         "      high and a low byte (number = high * 255 + low); srchi=B srclo=B\n"
         "      set those two bytes directly. Numbers are decimal or 0x hex.\n"
         "  hex 55 aa 01       raw bytes exactly as given (no garbage added)\n"
         "  sleep MS           pause for MS milliseconds\n"
         "  wait-client [N]    wait until N clients (default 1) are connected\n"
         "  close              close every client connection\n"
         "  flap MS            from here on go down and up again every MS milliseconds\n"
         "                     (see --flap); flap 0 stays up\n"
         "  split N            from here on send messages in pieces of N bytes (0: whole)\n"
         "  garbage N          from here on put N garbage bytes before each message\n"
         "  quit               end the script\n";
}
