#pragma once

#include "config/ConfigFile.h"

#include <QString>

// The automatic backup of a module's settings, kept before any configuration is written to it,
// so that applying the backup undoes the write.
namespace Config
{

// <the user's data folder>/kt40tool/backups ($XDG_DATA_HOME, by default ~/.local/share).
QString backupFolder();

// Writes what station holds as a configuration file into the backup folder, named by the date
// and time, the station and its identifier ("20261214-231000-station1-id4711.ini"). The line
// settings are comments, as in a saved file. Returns the file's path, or an empty string with
// the reason in error.
QString writeBackup(const SavedStation &station, const SaveHeader &header, QString &error);

} // namespace Config
