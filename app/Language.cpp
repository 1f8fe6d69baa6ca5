/*
 * Chooses the window's language from the setting or the environment and installs the matching
 * translators. The translators are children of the application and are found again by object name,
 * so no pointers to them are kept; only the language last installed is remembered. install() has
 * to run before the windows are made, since it does not change texts already set.
 */
#include "app/Language.h"

#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace AppLanguage
{

const QString SettingSection = QStringLiteral("Config");
const QString SettingKey = QStringLiteral("Language");

namespace
{
const QString OursName = QStringLiteral("kt40Translations");
const QString QtsName = QStringLiteral("kt40QtTranslations");
Language current = Language::Chinese;

void removeTranslator(const QString &name)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Only the application's direct children are searched, which is where addTranslator() puts
    // them.
    if (auto *old = app->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
}

// A missing catalogue leaves the texts as they are written.
void addTranslator(const QString &name, const QString &file, const QString &folder)
{
    QCoreApplication *app = QCoreApplication::instance();
    auto *translator = new QTranslator(app);
    translator->setObjectName(name);
    if (!translator->load(file, folder)) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}
} // namespace

QString settingValue(Language language)
{
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("zh");
}

Language choose(const QString &setting, const std::function<QString(const char *name)> &environment)
{
    if (setting == settingValue(Language::English))
        return Language::English;
    if (setting == settingValue(Language::Chinese))
        return Language::Chinese;
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment(name);
        if (value.isEmpty())
            continue;
        // The first variable that is set decides, even when it is not English: LC_ALL "C" with
        // LANG "en_US.UTF-8" gives Chinese.
        return value.startsWith(QLatin1String("en")) ? Language::English : Language::Chinese;
    }
    return Language::Chinese;
}

namespace
{
QString environmentVariable(const char *name)
{
    return qEnvironmentVariable(name);
}
} // namespace

Language choose(const SettingsStore &settings)
{
    // A setting that was never stored reads as an empty text, names no language and so leaves the
    // choice to the environment.
    return choose(settings.read(SettingSection, SettingKey, QString()), environmentVariable);
}

Language chooseFromEnvironment()
{
    return choose(QString(), environmentVariable);
}

void install(Language language)
{
    if (!QCoreApplication::instance())
        return;
    // Comes before current is set, because uninstall() puts it back to Chinese.
    uninstall();
    current = language;
    // Our window is Chinese as written, the shared code and Qt's own texts English.
    if (language == Language::Chinese) {
        // Qt asks the translator installed last first, so our catalogue, added after Qt's, wins
        // where both have a text.
        addTranslator(QtsName, QStringLiteral("qtbase_zh_CN"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        addTranslator(OursName, QStringLiteral("kt40tool_zh_CN"), QStringLiteral(":/i18n"));
        return;
    }
    addTranslator(OursName, QStringLiteral("kt40tool_en"), QStringLiteral(":/i18n"));
}

Language installed()
{
    return current;
}

void uninstall()
{
    // Reset even when no application exists, so installed() is right in either case.
    current = Language::Chinese;
    if (!QCoreApplication::instance())
        return;
    removeTranslator(OursName);
    removeTranslator(QtsName);
}

} // namespace AppLanguage
