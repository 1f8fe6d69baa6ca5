#pragma once

#include "cli/CommandLine.h"

#include <QString>

// kt40ctl scan: its options and their help. The command itself is Session::scan().
namespace Ctl
{

// Takes --from, --to, --rates or --wait into range; the refusal's text, empty when accepted.
QString setScanOption(ScanRange &range, const QString &option, const QString &value);
// Whether the range as a whole makes sense (from not above to); the refusal's text or empty.
QString checkScanRange(const ScanRange &range);

QString scanHelp();

} // namespace Ctl
