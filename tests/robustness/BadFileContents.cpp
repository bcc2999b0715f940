#include "BadFileContents.h"

#include <QRandomGenerator>
#include <QStringEncoder>

QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

QByteArray RandomLineBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes = RandomBytes(size, seed);
    for (char &byte : bytes) {
        if (byte == '\n' || byte == '\r')
            byte = '\0';
    }
    return bytes;
}

QByteArray Utf16WithBom(const QString &text, bool littleEndian)
{
    QStringEncoder encoder(littleEndian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
        QStringEncoder::Flag::WriteBom);
    return encoder(text);
}

QList<TBadIniContent> IniContentsWithoutPortaHost()
{
    const QByteArray huge(4 * 1024 * 1024, 'x');
    return {
        { "empty file", QByteArray() },
        { "only line breaks", QByteArray("\n\r\n\r\r\n\n") },
        { "binary garbage", RandomBytes(64 * 1024, 1) },
        { "garbage in one huge line", RandomLineBytes(1024 * 1024, 2) },
        { "huge line without break", huge },
        { "key outside any section", QByteArray("PortaHost=9292\n") },
        { "key in another section", QByteArray("[frameConfiguracaoSerialBL1]\nPortaHost=9292\n") },
        { "section without keys", QByteArray("[GERAL]") },
        { "key line without equals", QByteArray("[GERAL]\nPortaHost\n") },
        { "key split by a NUL", QByteArrayLiteral("[GERAL]\nPorta\0Host=9292\n") },
        { "section name split by a NUL", QByteArrayLiteral("[GER\0AL]\nPortaHost=9292\n") },
        { "commented key", QByteArray("[GERAL]\n;PortaHost=9292\n") },
        { "only a NUL", QByteArray(1, '\0') },
        { "only a byte-order mark", QByteArray("\xEF\xBB\xBF") },
        { "unclosed section of garbage", QByteArray("[") + RandomLineBytes(70000, 3) },
    };
}
