#include "TAjusteLinha.h"

QString TAjusteLinha::Texto() const
{
    const char paridade = Paridade == QSerialPort::EvenParity ? 'E'
        : Paridade == QSerialPort::OddParity                  ? 'O'
                                                              : 'N';
    return QString::number(Velocidade) + u' ' + QString::number(int(Bits))
        + QChar::fromLatin1(paridade) + u'1';
}

QString TAjusteLinha::TextoParidade() const
{
    if (Paridade == QSerialPort::EvenParity)
        return QStringLiteral("Even");
    if (Paridade == QSerialPort::OddParity)
        return QStringLiteral("Odd");
    return QStringLiteral("None");
}

bool TAjusteLinha::Aplica(QSerialPort &APorta) const
{
    return APorta.setBaudRate(Velocidade) && APorta.setDataBits(Bits) && APorta.setParity(Paridade)
        && APorta.setStopBits(QSerialPort::OneStop)
        && APorta.setFlowControl(QSerialPort::NoFlowControl);
}

QList<TAjusteLinha> AjustesLinhaEmOrdem()
{
    static const qint32 velocidades[] = { 9600, 19200, 4800, 2400, 1200, 38400, 57600, 115200 };
    static const std::pair<QSerialPort::DataBits, QSerialPort::Parity> quadros[] = {
        { QSerialPort::Data8, QSerialPort::NoParity },
        { QSerialPort::Data7, QSerialPort::EvenParity },
        { QSerialPort::Data8, QSerialPort::EvenParity },
        { QSerialPort::Data7, QSerialPort::OddParity },
    };
    QList<TAjusteLinha> ajustes;
    for (const auto &[bits, paridade] : quadros)
        for (const qint32 velocidade : velocidades)
            ajustes.append({ velocidade, bits, paridade });
    return ajustes;
}
