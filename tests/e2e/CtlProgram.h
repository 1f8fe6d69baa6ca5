#pragma once

#include <QString>

// kt40ctl as this build made it. Its path is compiled into this one small file only, so that the
// tests that run kt40ctl compile the same in every build folder and a cache of another folder's
// build serves them.
QString ctlProgram();
