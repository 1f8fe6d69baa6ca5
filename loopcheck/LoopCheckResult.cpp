#include "loopcheck/LoopCheckResult.h"
