/*
 * Parses a stored text as a trimmed decimal int; empty, malformed or out-of-range text gives
 * defaultValue.
 */
#include "platform/SettingsStore.h"

int SettingsStore::readInt(const QString &section, const QString &key, int defaultValue) const
{
    const QString text = read(section, key, QString()).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}
