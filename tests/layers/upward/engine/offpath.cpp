// For the layer check's own test: the driver's libraries never use what is
// off its path, though the folder lies below.
#include "bncs/extra/ciac.h"
#include "mixer/ckahuna.h"
