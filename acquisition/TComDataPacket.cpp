#include "TComDataPacket.h"

void TComDataPacket::SetStartString(const QString &value)
{
    fStartString = value;
    Reset();
}

void TComDataPacket::SetStopString(const QString &value)
{
    fStopString = value;
    Reset();
}

void TComDataPacket::Reset()
{
    fBuffer.clear();
    fInPacket = false;
}

QStringList TComDataPacket::AddData(const QString &chunk)
{
    if (fStopString.isEmpty())
        return chunk.isEmpty() ? QStringList() : QStringList { chunk };

    fBuffer.append(chunk);
    QStringList packets;
    // The scan walks a position through the buffer and removes what it consumed once at the
    // end, so a chunk holding many packets costs time linear in its length.
    qsizetype pos = 0;
    for (;;) {
        if (!fInPacket) {
            if (!fStartString.isEmpty()) {
                const qsizetype start = fBuffer.indexOf(fStartString, pos);
                if (start < 0)
                    break;
                pos = start;
            }
            fInPacket = true;
        }
        const qsizetype stop = fBuffer.indexOf(fStopString, pos + fStartString.size());
        if (stop < 0)
            break;
        const qsizetype body = pos + fStartString.size();
        packets.append(fBuffer.mid(body, stop - body));
        pos = stop + fStopString.size();
        fInPacket = false;
    }
    fBuffer.remove(0, pos);
    if (fBuffer.size() >= MaxBufferSize)
        Reset();
    return packets;
}
