#pragma once

#include "loopcheck/LoopCheckResult.h"

#include <QIODevice>

namespace Report
{

// The loop check's certificate as a PDF (A4), written to an open device.
void writeLoopCheckPdf(const LoopCheck::Result &result, QIODevice &out);

} // namespace Report
