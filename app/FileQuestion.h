#pragma once

#include "platform/RecordFile.h"

#include <QStringList>

class MessageBox;

// Whether a window may write paths, asked before anything is sent: a path refused (a link to a
// special file, a missing folder) says why; existing files are replaced only when the user says
// yes to the question (none without messages). True with existing set for the writer, else
// false with the reason in whyNot.
bool mayWrite(const QStringList &paths, MessageBox *messages, const QString &title,
              RecordFile::Existing &existing, QString &whyNot);
