// For the layer check's own test: mixer/ and bncs/ share a layer.
#include "bncs/ccsilink.h"
