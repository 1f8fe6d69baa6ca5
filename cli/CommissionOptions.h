#pragma once

#include <QString>

// kt40ctl commission: its options and their help. The command itself is Session::commission().
namespace Ctl
{

struct CommissionArgs {
    int factoryAddress = 1;
    int factoryBaud = 9600;
    bool yes = false;     // no prompts: each new module is taken as connected
    bool recover = false; // each module is reset at power-up first
    QString optionGiven;  // the last option of commission only, to refuse it elsewhere
};

// Whether name is one of commission's own options, with a value or a flag.
bool isCommissionOption(const QString &name);
bool isCommissionFlag(const QString &name);
// Takes an option (a flag: value ignored) into args; the refusal's text, empty when accepted.
QString setCommissionOption(CommissionArgs &args, const QString &name, const QString &value);

QString commissionHelp();

} // namespace Ctl
