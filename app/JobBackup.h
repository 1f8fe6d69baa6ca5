#pragma once

#include "config/ConfigFile.h"

#include <QString>
#include <functional>

// Backs up what a station holds before a job writes to it, headed with the port and rate (0: none
// said), and logs where the file went after savedTo, or why there is none after notSaved (the
// window's own words). Returns the file's path, empty when none was written.
QString backUpLogged(const Config::SavedStation &held, const QString &port, int rate,
                     const std::function<void(const QString &)> &log, const QString &notSaved,
                     const QString &savedTo);
