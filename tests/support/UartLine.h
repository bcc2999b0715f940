#pragma once

#include <QByteArray>

// How one end of a serial line sends or receives: speed, character size, parity, stop bits, and
// what its receiver does with a character that arrives broken (the termios flags IGNPAR and
// INPCK: drop it, or pass a NUL; check the parity or not).
struct UartSettings {
    int baud = 9600;
    int dataBits = 8;
    char parity = 'N'; // 'N', 'E' or 'O'
    int stopBits = 1;
    bool ignoreBroken = true;
    bool checkParity = false;
};

// The bytes a receiver gets when a sender puts these bytes on the wire, bit by bit as UARTs do:
// the sender's bits at its speed after an idle line; the receiver waits for a falling edge,
// samples the middle of each bit at its own speed, and checks the stop bit (and the parity when
// it checks it). Matching settings pass the bytes unchanged; a wrong speed makes framing
// garbage; a wrong size or parity makes bit errors.
QByteArray UartTransfer(
    const QByteArray &bytes, const UartSettings &sender, const UartSettings &receiver);
