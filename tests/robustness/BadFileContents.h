#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Generated file contents that a reader must survive. The same seed always gives the same
// bytes, so a failing case can be rebuilt.

// Random bytes of every value, NUL and 0xFF included.
QByteArray RandomBytes(qsizetype size, quint32 seed);

// Random bytes that hold no line break, so they stay within one line.
QByteArray RandomLineBytes(qsizetype size, quint32 seed);

// Text in UTF-16 with its byte-order mark, little- or big-endian.
QByteArray Utf16WithBom(const QString &text, bool littleEndian);

// One named bad content for the settings file.
struct TBadIniContent {
    const char *name;
    QByteArray bytes;
};

// Contents of ConfigSerial.ini that hold no usable value for PortaHost in GERAL.
QList<TBadIniContent> IniContentsWithoutPortaHost();
