#pragma once

#include "loopcheck/LoopCheckJob.h"

#include <QString>

// kt40ctl loopcheck: its options and their help. The command itself is Session::loopCheck().
namespace Ctl
{

struct LoopCheckArgs {
    LoopCheck::Options options;
    QString source;      // --source PROGRAM; empty: the terminal prompts
    QString optionGiven; // the last option of loopcheck only, to refuse it elsewhere
};

// Whether name is one of loopcheck's own options, with a value or a flag.
bool isLoopCheckOption(const QString &name);
bool isLoopCheckFlag(const QString &name);
// Takes an option (a flag: value ignored) into args; the refusal's text, empty when accepted.
QString setLoopCheckOption(LoopCheckArgs &args, const QString &name, const QString &value);
// Whether the options make sense together; the refusal's text or empty.
QString checkLoopCheckOptions(const LoopCheckArgs &args);

QString loopCheckHelp();

} // namespace Ctl
