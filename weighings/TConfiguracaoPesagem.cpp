#include "TConfiguracaoPesagem.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

// Texts count without surrounding blanks, which the settings reader drops anyway: a port field
// saved as five blanks reads back empty, and is no change.
QByteArray ResumoConfiguracaoPesagem(const TValoresConfigSerial &v)
{
    const TValoresGerais &g = v.Geral;
    QJsonArray campos { g.ExpRegular.trimmed(), g.TempoLeituraCom.trimmed(), g.UtilizaTolerancia,
        g.PassaZero, g.TipoLeituraOrigem_BL1.trimmed(), g.TipoLeituraOrigem_BL2.trimmed(),
        g.PosicaoInicial_BL1, g.TamanhoString_BL1, g.PosicaoInicial_BL2, g.TamanhoString_BL2,
        g.Formato_BL1.trimmed(), g.Formato_BL2.trimmed(), g.Pedido_BL1, g.Pedido_BL2 };
    for (const TValoresSerial &s : v.Serial)
        campos.append(QJsonArray { s.Port.trimmed(), s.BaudRate.trimmed(), s.DataBits.trimmed(),
            s.StopBits.trimmed(), s.Parity.trimmed(), s.FlowControl.trimmed(),
            s.StartString.trimmed(), s.StopString.trimmed() });
    for (const TValoresEthernet &e : v.Ethernet)
        campos.append(QJsonArray { e.IpOrigem.trimmed(), e.PortaOrigem.trimmed() });
    return QCryptographicHash::hash(
        QJsonDocument(campos).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
        .toHex();
}
