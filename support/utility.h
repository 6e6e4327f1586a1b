// Every utility family of the support library in one include.
#pragma once
#include "support/ctokenizer.h"
#include "support/fileutil.h"
#include "support/hexutil.h"
#include "support/libversion.h"
#include "support/processutil.h"
#include "support/serialutil.h"
#include "support/textutil.h"
