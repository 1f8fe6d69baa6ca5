#pragma once

#include "platform/RecordFile.h"

#include <QJsonObject>
#include <QStringList>
#include <optional>

class MessageBox;
class QDir;

// Whether a window may write paths, asked before anything is sent: a path refused (a link to a
// special file, a missing folder) says why; existing files are replaced only when the user says
// yes to the question (none without messages). True with existing set for the writer, else
// false with the reason in whyNot.
bool mayWrite(const QStringList &paths, MessageBox *messages, const QString &title,
              RecordFile::Existing &existing, QString &whyNot);

// Writes contents to path whole, after asking as mayWrite does; empty, or the reason it did not.
QString writeAsked(const QString &path, const QByteArray &contents, MessageBox *messages,
                   const QString &title);

// Writes a job's result, json (none before a job has ended), to path as writeAsked does. said is
// the window's status line: where it went, or why nothing was written (then false).
bool saveResultAsked(const QString &path, const std::optional<QJsonObject> &json,
                     MessageBox *messages, const QString &title, QString &said);

// The path in folder of a PDF that neither name nor, with its JSON twin, an earlier record takes:
// name, else name-2, name-3 ...
QString unusedPdfPath(const QDir &folder, const QString &name);
