// Every test process of the port-layer bus tests runs in its own temporary
// directory: ZELVANOR_BUS, ZELVANOR_PREFIX and HOME point into it, set before
// the port layer is first used and removed again at exit.
#pragma once
#include <string>

namespace bustest {

// The temporary root of this process ("<root>/bus" is the bus directory).
const std::string& Root();
const std::string& BusDir();

}  // namespace bustest
