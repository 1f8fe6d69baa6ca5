#pragma once

#include "loopcheck/LoopCheckResult.h"

#include <QIODevice>
#include <QString>

namespace Report
{

class DocumentPages;

// The loop check's certificate as a PDF (A4), written to an open device: the report's header,
// the station, the reference and the decision rule, per channel its points as found and as
// left with an error plot, the calibration before and after, and the verdicts. Needs a Gui
// application (for its fonts), no screen.
void writeLoopCheckPdf(const LoopCheck::Result &result, QIODevice &out);

// The check's own part of the certificate, from the reference block on; the commissioning
// report draws it on the page of the station it proves.
void drawLoopCheck(DocumentPages &pages, const LoopCheck::Result &result);

// "合格 PASS", "不合格 FAIL", "无应答 NO ANSWER", "未完成 INCOMPLETE"
QString loopVerdictLabel(LoopCheck::Verdict verdict);
// "合格 PASS", "待定 INDETERMINATE", "无应答 NO REPLY" ...
QString pointResultLabel(LoopCheck::PointResult result);

} // namespace Report
