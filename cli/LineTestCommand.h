#pragma once

#include "cli/CommandLine.h"

#include <QString>

// kt40ctl linetest: its checks and help. The command itself is Session::lineTest().
namespace Ctl
{

// Whether the options make sense together: --address LIST or --scan, no broadcast address, a
// --result that is a JSON file name. The refusal's text, empty when accepted.
QString checkLineTest(const Invocation &inv);

QString lineTestHelp();

} // namespace Ctl
