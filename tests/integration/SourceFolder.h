#pragma once

#include <QString>

// The source folder of this build, for the tests that read a source file. Its path is compiled
// into SourceFolder.cpp alone, so that the tests compile the same in every clone.
QString sourceFolder();
