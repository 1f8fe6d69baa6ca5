#pragma once

#include <QString>

// A character device that fails every write as /dev/full does, for the tests that a write must
// never replace: as root a node of its own in folder (a fault in the code under test then harms
// that copy, not the machine's), else /dev/full itself, which others cannot replace.
QString fullDevice(const QString &folder);
