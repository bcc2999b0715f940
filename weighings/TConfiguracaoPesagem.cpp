#include "TConfiguracaoPesagem.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace
{

QJsonArray Serial(const TValoresSerial &s)
{
    return { s.Port.trimmed(), s.BaudRate.trimmed(), s.DataBits.trimmed(), s.StopBits.trimmed(),
        s.Parity.trimmed(), s.FlowControl.trimmed(), s.StartString.trimmed(),
        s.StopString.trimmed() };
}

QJsonArray Ethernet(const TValoresEthernet &e)
{
    return { e.IpOrigem.trimmed(), e.PortaOrigem.trimmed() };
}

} // namespace

// Texts count without surrounding blanks, which the settings reader drops anyway: a port field
// saved as five blanks reads back empty, and is no change.
QByteArray ResumoConfiguracaoPesagem(const TValoresConfigSerial &v)
{
    const TValoresGerais &g = v.Geral;
    QJsonArray campos { g.ExpRegular.trimmed(), g.TempoLeituraCom.trimmed(), g.UtilizaTolerancia,
        g.PassaZero };
    // Scales 1 and 2 in the order they have always been summed in, so that their summary stays
    // what it was; the scales after them follow, each one whole.
    const TValoresBalanca &b1 = v.Balanca(1);
    const TValoresBalanca &b2 = v.Balanca(2);
    for (const QJsonValue &campo : { QJsonValue(b1.TipoLeituraOrigem.trimmed()),
             QJsonValue(b2.TipoLeituraOrigem.trimmed()), QJsonValue(b1.PosicaoInicial),
             QJsonValue(b1.TamanhoString), QJsonValue(b2.PosicaoInicial),
             QJsonValue(b2.TamanhoString), QJsonValue(b1.Formato.trimmed()),
             QJsonValue(b2.Formato.trimmed()), QJsonValue(b1.Pedido), QJsonValue(b2.Pedido) })
        campos.append(campo);
    for (const TValoresBalanca *b : { &b1, &b2 })
        campos.append(Serial(b->Serial));
    for (const TValoresBalanca *b : { &b1, &b2 })
        campos.append(Ethernet(b->Ethernet));
    for (int n = 3; n <= v.BalancasNoArquivo(); ++n) {
        const TValoresBalanca &b = v.Balanca(n);
        campos.append(QJsonArray { b.TipoLeituraOrigem.trimmed(), b.PosicaoInicial, b.TamanhoString,
            b.Formato.trimmed(), b.Pedido, Serial(b.Serial), Ethernet(b.Ethernet) });
    }
    return QCryptographicHash::hash(
        QJsonDocument(campos).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
        .toHex();
}
