#include "TConfiguracaoPesagem.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

QByteArray ResumoConfiguracaoPesagem(const TValoresConfigSerial &v)
{
    const TValoresGerais &g = v.Geral;
    QJsonArray campos { g.ExpRegular, g.TempoLeituraCom, g.UtilizaTolerancia, g.PassaZero,
        g.TipoLeituraOrigem_BL1, g.TipoLeituraOrigem_BL2, g.PosicaoInicial_BL1, g.TamanhoString_BL1,
        g.PosicaoInicial_BL2, g.TamanhoString_BL2 };
    for (const TValoresSerial &s : v.Serial)
        campos.append(QJsonArray { s.Port, s.BaudRate, s.DataBits, s.StopBits, s.Parity,
            s.FlowControl, s.StartString, s.StopString });
    for (const TValoresEthernet &e : v.Ethernet)
        campos.append(QJsonArray { e.IpOrigem, e.PortaOrigem });
    return QCryptographicHash::hash(
        QJsonDocument(campos).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
        .toHex();
}
