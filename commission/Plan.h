#pragma once

#include "config/ApplyFile.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// A plan for a new line: a configuration file with a section a station ("[5]"), in the order
// the modules are brought up, each with the settings it is to hold (the line settings baud,
// parity and stop among them) and, kept for the report, "tag.chN = PT-301" and "note = ...".
namespace Commission
{

struct PlannedStation {
    int station = 1; // the section's number: the address the module is given
    int line = 0;    // of the section's header in the file
    // The settings of the section in the file's order, each request built for station. The
    // station address is the section's number and is not among them.
    std::vector<Config::ApplyEntry> settings;
    std::map<int, QString> tags; // by channel, 1..4: "PT-301"
    QString note;

    // The entry of the setting named so ("baud"); nullptr when the section has none.
    const Config::ApplyEntry *entry(const QString &name) const;
    // The rate the module answers at once brought up: the section's baud, else factoryBaud.
    int baud(int factoryBaud) const;
};

struct Plan {
    QString file;
    std::vector<PlannedStation> stations; // in the file's order
    // "FILE:LINE: message", every one; there are no stations when there is one.
    QStringList errors;

    // The rates the planned stations answer at once brought up, each once, ascending.
    std::vector<int> rates(int factoryBaud) const;
};

// Reads a plan. Refused, with every reason: what a settings file refuses (a bad line, an
// unknown name, a value the setting does not accept, a setting twice), lines before any
// section, section [0] (the broadcast address), a station planned twice, an "address" line (the
// section's number is the address), a tag of a channel other than 1 to 4, a tag or a note twice,
// and a plan without a station.
Plan parsePlan(const QString &text, const QString &fileName);
Plan readPlan(const QString &path);

// A text of this folder in the language of the program: the window's, or as written where
// nothing is translated (kt40ctl).
QString translated(const char *text);

} // namespace Commission
