/*
 * Answers every event with 0 and keeps no state.
 */
#include "bncs/extra/csufu.h"

csufu::csufu() {}

csufu::~csufu() {}

int32_t csufu::OnCallback(int32_t, int32_t, int32_t, int32_t, int32_t, void*) { return 0; }
