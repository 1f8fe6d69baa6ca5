#include "loopcheck/LoopCheckJob.h"
