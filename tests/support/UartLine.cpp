#include "UartLine.h"

#include <QList>
#include <bit>

namespace
{

constexpr int IdleBitsBefore = 2;
constexpr int IdleBitsAfter = 16;

int ParityBit(unsigned value, char parity)
{
    const int ones = std::popcount(value) & 1;
    return parity == 'E' ? ones : 1 - ones;
}

QList<bool> Wire(const QByteArray &bytes, const UartSettings &s)
{
    QList<bool> bits(IdleBitsBefore, true);
    for (const char c : bytes) {
        const unsigned value = static_cast<unsigned char>(c) & ((1u << s.dataBits) - 1);
        bits.append(false);
        for (int i = 0; i < s.dataBits; ++i)
            bits.append(((value >> i) & 1) != 0);
        if (s.parity != 'N')
            bits.append(ParityBit(value, s.parity) != 0);
        for (int i = 0; i < s.stopBits; ++i)
            bits.append(true);
    }
    bits.append(QList<bool>(IdleBitsAfter, true));
    return bits;
}

} // namespace

QByteArray UartTransfer(
    const QByteArray &bytes, const UartSettings &sender, const UartSettings &receiver)
{
    const QList<bool> bits = Wire(bytes, sender);
    // Time in units that make both bit lengths and the receiver's half bit whole numbers.
    const qint64 senderBit = 2 * qint64(receiver.baud);
    const qint64 receiverBit = 2 * qint64(sender.baud);
    const auto level = [&](qint64 t) {
        const qint64 index = t / senderBit;
        return index >= bits.size() || bits.at(index);
    };
    QByteArray received;
    qint64 ready = 0;
    for (qsizetype edge = 1; edge < bits.size(); ++edge) {
        const qint64 t0 = edge * senderBit;
        if (!(bits.at(edge - 1) && !bits.at(edge)) || t0 < ready)
            continue;
        qint64 sample = t0 + receiverBit / 2;
        if (level(sample))
            continue; // a glitch, not a start bit
        unsigned value = 0;
        for (int i = 0; i < receiver.dataBits; ++i) {
            sample += receiverBit;
            value |= unsigned(level(sample)) << i;
        }
        bool broken = false;
        if (receiver.parity != 'N') {
            sample += receiverBit;
            broken
                = receiver.checkParity && int(level(sample)) != ParityBit(value, receiver.parity);
        }
        sample += receiverBit;
        broken = broken || !level(sample);
        ready = sample;
        if (!broken)
            received.append(char(value));
        else if (!receiver.ignoreBroken)
            received.append('\0');
    }
    return received;
}
