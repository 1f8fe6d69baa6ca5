/*
 * Settings live in memory under one "section/key" string, and each write also joins a list, so
 * tests can check order and repeats that the map would hide.
 */
#include "FakePlatform.h"

QString MemorySettingsStore::read(const QString &section, const QString &key,
                                  const QString &defaultValue) const
{
    const auto it = values.find(section + QLatin1Char('/') + key);
    return it == values.end() ? defaultValue : it->second;
}

void MemorySettingsStore::write(const QString &section, const QString &key, const QString &value)
{
    values[section + QLatin1Char('/') + key] = value;
    writes.push_back(section + QLatin1Char('/') + key + QLatin1Char('=') + value);
}
