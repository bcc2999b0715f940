#pragma once

#include <QString>
#include <QStringList>

// Cuts the text received from a serial port into packets between a start string and a stop
// string (both stripped, matched exactly). Pure logic: feed it chunks, it returns the packets
// completed by each chunk in order of completion.
class TComDataPacket
{
public:
    static constexpr qsizetype MaxBufferSize = 1024;

    QString StartString() const { return fStartString; }
    void SetStartString(const QString &value);
    QString StopString() const { return fStopString; }
    void SetStopString(const QString &value);

    // Appends one chunk and returns the packets it completed (possibly empty texts).
    QStringList AddData(const QString &chunk);
    // Characters held while waiting for a start or stop string.
    qsizetype Buffered() const { return fBuffer.size(); }

private:
    void Reset();

    QString fStartString;
    QString fStopString;
    QString fBuffer;
    bool fInPacket = false;
};
