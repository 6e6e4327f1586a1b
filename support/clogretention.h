// How long the daily logs of a folder are kept, and the deleting of those
// that have outlived it. Only a name the daily mode gives its files counts
// ("YYYYMMDD.LOG", in any case, of a real date): on Windows the log would
// append to such a file whatever its case. Nothing else in the folder is
// ever touched, however old.
#pragma once
#include <string>
#include <vector>

#include "support/clogfile.h"

class clogretention {
 public:
  enum { DEFAULT_KEEP_DAYS = 31, MAX_KEEP_DAYS = 3650 };

  // A file that stayed, with the errno of its failed deletion.
  struct Failure {
    std::string path;
    int error;
  };

  // A setting's text: null or blank means the default; otherwise a whole
  // number of days from 0 (keep every log) to MAX_KEEP_DAYS, blanks around
  // it allowed. Anything else gives false, with days the default.
  static bool ParseKeepDays(const char* text, int* days);

  // True for a daily log named for a day more than keepDays days before
  // today's; never with keepDays 0 or for a day after today (a clock put
  // back is no reason to delete).
  static bool IsExpired(const char* name, const clogfile::Stamp& today, int keepDays);

  // Deletes the expired daily logs of folder (as the log names it, "c:\...";
  // a final separator is optional) and returns how many went. Each one that
  // stayed is added to failed. False when the folder cannot be read.
  static bool Sweep(const char* folder, const clogfile::Stamp& today, int keepDays,
                    int* deleted, std::vector<Failure>* failed);
};
