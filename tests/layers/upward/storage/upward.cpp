// For the layer check's own test: storage/ calling up into bncs/.
#include "bncs/cprofile.h"
