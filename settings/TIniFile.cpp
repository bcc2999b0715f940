#include "TIniFile.h"

#include "IniValueForms.h"
#include "TIniDocument.h"

TIniFile::TIniFile(const QString &fileName)
    : FFileName(fileName)
{
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return TIniDocument::Load(FFileName).Value(section, key).has_value();
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    return TIniDocument::Load(FFileName).Value(section, key).value_or(def);
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    TIniDocument document = TIniDocument::Load(FFileName);
    document.SetValue(section, key, value);
    document.Save(FFileName);
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const auto text = TIniDocument::Load(FFileName).Value(section, key);
    if (!text)
        return def;
    return IniTextToInteger(*text).value_or(def);
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    const auto text = TIniDocument::Load(FFileName).Value(section, key);
    if (!text)
        return def;
    return IniTextToFloat(*text).value_or(def);
}

void TIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, IniFloatToText(value));
}
