#pragma once

#include <QString>
#include <functional>

class SettingsStore;

// The window's language. Its texts are written in Chinese; English comes from the translation
// embedded in the executable.
enum class Language { Chinese, English };

namespace AppLanguage
{

// Where the choice is remembered: section "Config", key "Language", "zh" or "en".
extern const QString SettingSection;
extern const QString SettingKey;
QString settingValue(Language language);

// The setting when it names a language; otherwise English when the first of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG that is set begins with "en", Chinese for anything else (a Chinese
// locale, C, POSIX, none).
Language choose(const QString &setting,
                const std::function<QString(const char *name)> &environment);
// The same for this process: its settings store and its environment.
Language choose(const SettingsStore &settings);
// This process's environment alone (the documentation's screenshot tools).
Language chooseFromEnvironment();

// Our texts and Qt's own (context menus, dialog buttons, the file dialog) in language, for the
// windows made after the call. Replaces what an earlier call installed.
void install(Language language);
// What install() put in place last; Chinese before any call.
Language installed();
// Takes out what install() put in place: every text as written, as kt40ctl shows them, and
// installed() Chinese again, as before any call.
void uninstall();

} // namespace AppLanguage
