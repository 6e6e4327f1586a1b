// The driver's name and version as they appear in the title, the About box,
// the log folder and the capture file name.
#pragma once

#define DRIVER_NAME "zelvanor"
#define DRIVER_VERSION "1.0.5.0"
