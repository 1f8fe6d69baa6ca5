/*
 * Decides whether a result may be written and writes it, so that no existing file is replaced
 * without the user's yes. mayWrite() checks the paths and turns the answer into the mode the
 * writer gets; writeAsked() joins that check to the write, and saveResultAsked() adds the JSON
 * text and the words for the status line. An empty reason means success throughout.
 */
#include "app/FileQuestion.h"

#include "platform/MessageBox.h"
#include "report/ReportFileName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

namespace
{
QString say(const char *text)
{
    return QCoreApplication::translate("FileQuestion", text);
}
} // namespace

bool mayWrite(const QStringList &paths, MessageBox *messages, const QString &title,
              RecordFile::Existing &existing, QString &whyNot)
{
    // Each early return leaves the writer at Refuse; only a yes to the question changes it.
    existing = RecordFile::Existing::Refuse;
    QStringList present;
    for (const QString &path : paths) {
        const RecordFile::Check target = RecordFile::check(path, RecordFile::Existing::Refuse);
        // One refused path ends the check before any question, so the user is not asked about
        // files that could not all be written.
        if (target.kind == RecordFile::Check::Kind::Refused) {
            whyNot = say(QT_TRANSLATE_NOOP("FileQuestion", "无法写入: ")) + target.reason;
            return false;
        }
        if (target.kind == RecordFile::Check::Kind::Exists)
            present << QDir::toNativeSeparators(path);
    }
    if (present.isEmpty())
        return true;
    // One question names every file present, and the answer holds for all of them.
    if (!messages ||
        !messages->ask(say(QT_TRANSLATE_NOOP("FileQuestion", "文件已存在:\n%1\n替换它吗?"))
                           .arg(present.join(QLatin1Char('\n'))),
                       title)) {
        whyNot = say(QT_TRANSLATE_NOOP("FileQuestion", "文件已存在, 未替换: ")) +
                 present.join(QStringLiteral(", "));
        return false;
    }
    existing = RecordFile::Existing::Replace;
    return true;
}

QString writeAsked(const QString &path, const QByteArray &contents, MessageBox *messages,
                   const QString &title)
{
    RecordFile::Existing existing = RecordFile::Existing::Refuse;
    QString whyNot;
    if (mayWrite({path}, messages, title, existing, whyNot))
        whyNot = RecordFile::write({{path, contents}}, existing);
    return whyNot;
}

bool saveResultAsked(const QString &path, const std::optional<QJsonObject> &json,
                     MessageBox *messages, const QString &title, QString &said)
{
    if (!json) {
        said = say(QT_TRANSLATE_NOOP("FileQuestion", "还没有结果可以保存"));
        return false;
    }
    const QString whyNot =
        writeAsked(path, QJsonDocument(*json).toJson(QJsonDocument::Indented), messages, title);
    if (!whyNot.isEmpty()) {
        said = say(QT_TRANSLATE_NOOP("FileQuestion", "结果未保存: ")) + whyNot;
        return false;
    }
    said = say(QT_TRANSLATE_NOOP("FileQuestion", "结果已保存到 %1"))
               .arg(QDir::toNativeSeparators(path));
    return true;
}

QString unusedPdfPath(const QDir &folder, const QString &name)
{
    QString path = folder.filePath(name);
    // The last four characters are cut as the extension, so name must end in ".pdf": "a.pdf" is
    // followed by "a-2.pdf", then "a-3.pdf", until neither the PDF nor its JSON twin exists.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(Report::jsonPath(path)); ++n)
        path = folder.filePath(name.left(name.size() - 4) + QLatin1Char('-') + QString::number(n) +
                               QStringLiteral(".pdf"));
    return path;
}
