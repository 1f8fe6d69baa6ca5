#pragma once

#include "config/SettingTable.h"

#include <QString>
#include <QStringList>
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
};

// A settings file: INI, one "name = value" a line, '#' or ';' comments, sections "[N]" or
// "[station N]" for station N; lines before any section go to defaultStation. Every line is
// checked; errors are "FILE:LINE: message", all of them, and then there is nothing to write.
struct ApplyPlan {
    std::vector<ApplyStation> stations;
    QStringList errors;
};
ApplyPlan parseApplyText(const QString &text, const QString &fileName, int defaultStation);
ApplyPlan readApplyFile(const QString &path, int defaultStation);
// The text of a settings file in UTF-8; nullopt, and why added to errors, when it cannot be read.
std::optional<QString> readSettingsText(const QString &path, QStringList &errors);

} // namespace Config
