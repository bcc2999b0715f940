#pragma once

#include <QList>
#include <QSerialPort>
#include <QString>

// One way to read a serial line: speed, character size and parity, always one stop bit (a
// scale that sends two stop bits reads the same with one).
struct TAjusteLinha {
    qint32 Velocidade = 9600;
    QSerialPort::DataBits Bits = QSerialPort::Data8;
    QSerialPort::Parity Paridade = QSerialPort::NoParity;

    // "9600 7E1".
    QString Texto() const;
    // The parity as the settings file writes it: "None", "Even" or "Odd".
    QString TextoParidade() const;
    // Sets the port to this way of reading; false when the port refuses.
    bool Aplica(QSerialPort &APorta) const;

    bool operator==(const TAjusteLinha &) const = default;
};

// The settings tried, commonest first: every speed at 8N1, then every speed at 7E1, 8E1 and 7O1.
// Speeds from the commonest scale default down and up: 9600, 19200, 4800, 2400, 1200, 38400,
// 57600, 115200.
QList<TAjusteLinha> AjustesLinhaEmOrdem();
