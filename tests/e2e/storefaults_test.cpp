// Fault scenarios against the real driver.
#include <gtest/gtest.h>
