// Drives the packet cutter with start and stop strings and chunks taken from the input, and
// compares every packet with a plain model that cuts the buffer step by step.
//
// Input: one byte with the start string's length (modulo 8), one with the stop string's
// (modulo 8), those two strings, then chunks, each a length byte followed by that many bytes.
#include "FuzzCheck.h"
#include "TComDataPacket.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{

// The cutting rules written as directly as possible: the consumed text leaves the buffer at
// every step and the buffer is dropped once it holds 1024 characters or more after a scan.
class TModelCutter
{
public:
    TModelCutter(const QString &start, const QString &stop)
        : fStart(start)
        , fStop(stop)
    {
    }

    QStringList AddData(const QString &chunk)
    {
        if (fStop.isEmpty())
            return { chunk };
        fBuffer += chunk;
        QStringList packets;
        for (;;) {
            if (!fInPacket) {
                if (!fStart.isEmpty()) {
                    const qsizetype start = fBuffer.indexOf(fStart);
                    if (start < 0)
                        break;
                    fBuffer.remove(0, start);
                }
                fInPacket = true;
            }
            const qsizetype stop = fBuffer.indexOf(fStop, fStart.size());
            if (stop < 0)
                break;
            QString packet = fBuffer.left(stop + fStop.size());
            fBuffer.remove(0, packet.size());
            packet.chop(fStop.size());
            packet.remove(0, fStart.size());
            packets << packet;
            fInPacket = false;
        }
        if (fBuffer.size() >= TComDataPacket::MaxBufferSize) {
            fBuffer.clear();
            fInPacket = false;
        }
        return packets;
    }

private:
    QString fStart;
    QString fStop;
    QString fBuffer;
    bool fInPacket = false;
};

class TInput
{
public:
    TInput(const uint8_t *data, size_t size)
        : fData(data)
        , fSize(size)
    {
    }
    bool AtEnd() const { return fPos >= fSize; }
    size_t Byte() { return AtEnd() ? 0 : fData[fPos++]; }
    // Each byte becomes one character with the byte's value, as the serial port hands it over.
    QString Text(size_t length)
    {
        length = std::min(length, fSize - fPos);
        const QString text
            = QString::fromLatin1(reinterpret_cast<const char *>(fData + fPos), qsizetype(length));
        fPos += length;
        return text;
    }

private:
    const uint8_t *fData;
    size_t fSize;
    size_t fPos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TInput input(data, size);
    const size_t startLength = input.Byte() % 8;
    const size_t stopLength = input.Byte() % 8;
    const QString start = input.Text(startLength);
    const QString stop = input.Text(stopLength);

    TComDataPacket cutter;
    cutter.SetStartString(start);
    cutter.SetStopString(stop);
    TModelCutter model(start, stop);
    while (!input.AtEnd()) {
        // The port hands over only chunks that hold at least one byte.
        const QString chunk = input.Text(input.Byte() + 1);
        if (chunk.isEmpty())
            break;
        const QStringList packets = cutter.AddData(chunk);
        FuzzCheck(packets == model.AddData(chunk), "packets differ from the model", chunk);
        FuzzCheck(cutter.Buffered() < TComDataPacket::MaxBufferSize, "buffer not bounded");
        for (const QString &packet : packets)
            FuzzCheck(stop.isEmpty() || !packet.contains(stop), "packet holds the stop string");
    }
    return 0;
}
