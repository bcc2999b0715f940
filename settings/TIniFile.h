#pragma once

#include <QString>

// Reads and writes single values of an INI file with the Windows private-profile rules:
// section and key names match without regard to case; a value is read without surrounding
// blanks and without one pair of enclosing quotes, at most 2047 characters; a write replaces
// the key's line, appends it at the end of its section, appends a missing section or creates
// a missing file, and leaves every other line as it was. Every call opens and closes the file,
// so nothing is cached and a change made by hand takes effect at the next read.
//
// Each line is read as UTF-8 where it is valid UTF-8 and as Windows-1252 otherwise; a file with
// a UTF-16 byte-order mark is read as UTF-16. The file is written as UTF-8 (UTF-16 when it was
// UTF-16) with its owner, group and permissions kept; a value is written on one line.
// A read of a missing key, or of a value that does not convert, returns the given default.
// A write that fails throws EInOutError("Unable to write to " + the file's full name).
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);

    const QString &FileName() const { return FFileName; }

    // Whether the section holds the key, whatever its value.
    bool ValueExists(const QString &section, const QString &key) const;

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    void WriteString(const QString &section, const QString &key, const QString &value);

    // Read as an integer; any value other than 0 is true. Written as "1" or "0".
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    void WriteBool(const QString &section, const QString &key, bool value);

    int ReadInteger(const QString &section, const QString &key, int def) const;
    void WriteInteger(const QString &section, const QString &key, int value);

    // Written in the default locale's decimal form, read with a point or a comma as the decimal
    // separator (IniTextToFloat); an empty value counts as missing.
    double ReadFloat(const QString &section, const QString &key, double def) const;
    void WriteFloat(const QString &section, const QString &key, double value);

private:
    QString FFileName;
};
