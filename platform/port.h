// Everything of the port layer in one include.
#pragma once
#include "platform/critsec.h"
#include "platform/debugout.h"
#include "platform/mainloop.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "platform/winsock.h"
#include "platform/wintypes.h"
