#include "platform/DesktopShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

void DesktopShellOpen::open(const QString &target, const QString &directory, bool withoutFocus)
{
    // The desktop decides about focus; a browser opened in the background is the usual case.
    Q_UNUSED(withoutFocus);
    const QString text = target.trimmed();
    if (text.isEmpty())
        return;
    QUrl url = QUrl::fromUserInput(text, directory.isEmpty() ? QDir::currentPath() : directory,
                                   QUrl::AssumeLocalFile);
    // A bare web address such as "www.example.com" is a web page, not a file.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        url = QUrl::fromUserInput(text);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}
