#pragma once

#include "config/SettingTable.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace Config
{

// One setting of a settings file, checked and ready to write.
struct ApplyEntry {
    const Setting *setting = nullptr;
    QString value;
    int line = 0;
    Request request;
};

struct ApplyStation {
    int station = 1;
    std::vector<ApplyEntry> entries;
    int line = 0; // of its section's header; 0 for the lines before any section
};

// A settings file: INI, one "name = value" a line, '#' or ';' comments, sections "[N]" or
// "[station N]" for station N; lines before any section go to defaultStation. Every line is
// checked; errors are "FILE:LINE: message", all of them, and then there is nothing to write.
struct ApplyPlan {
    std::vector<ApplyStation> stations;
    QStringList errors;
};
// A line of another kind of file read as a settings file (a plan's "tag.ch1 = PT-301"), offered
// before the setting table is asked.
struct OtherLine {
    int station = 0;
    int line = 0;
    QString name;
    QString value;
};
// True when the line is taken; an error added to errors fails the file.
using OtherLines = std::function<bool(const OtherLine &line, QStringList &errors)>;
ApplyPlan parseApplyText(const QString &text, const QString &fileName, int defaultStation,
                         const OtherLines &otherLines = {});
ApplyPlan readApplyFile(const QString &path, int defaultStation);
// The text of a settings file in UTF-8; nullopt, and why added to errors, when it cannot be read.
std::optional<QString> readSettingsText(const QString &path, QStringList &errors);

} // namespace Config
