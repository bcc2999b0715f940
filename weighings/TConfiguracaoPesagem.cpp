#include "TConfiguracaoPesagem.h"

#include "ConfigSerialIni.h"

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

QMap<QString, QString> ValoresConfiguracaoPesagem(const TValoresConfigSerial &v)
{
    using namespace ConfigSerialIni;
    const TValoresGerais &g = v.Geral;
    const auto geral
        = [](const QString &AChave) { return SectionGeral + QLatin1Char('/') + AChave; };
    QMap<QString, QString> valores {
        { geral(KeyExpRegular), g.ExpRegular.trimmed() },
        { geral(KeyTempoLeituraCom), g.TempoLeituraCom.trimmed() },
        { geral(KeyUtilizaTolerancia), QString::number(g.UtilizaTolerancia) },
        { geral(KeyPassaZero), g.PassaZero ? QStringLiteral("1") : QStringLiteral("0") },
    };
    for (int n = 1; n <= v.BalancasNoArquivo(); ++n) {
        const TValoresBalanca &b = v.Balanca(n);
        const auto daBalanca
            = [&](const QString &AChave) { return geral(ChaveBalanca(AChave, n)); };
        valores.insert(daBalanca(KeyTipoLeituraOrigem_BL), b.TipoLeituraOrigem.trimmed());
        valores.insert(daBalanca(KeyPosicaoInicial_BL), QString::number(b.PosicaoInicial));
        valores.insert(daBalanca(KeyTamanhoString_BL), QString::number(b.TamanhoString));
        valores.insert(daBalanca(KeyFormato_BL), b.Formato.trimmed());
        valores.insert(daBalanca(KeyPedido_BL), b.Pedido);
        const TValoresSerial &s = b.Serial;
        const QString secao = SecaoSerial(n) + QLatin1Char('/');
        valores.insert(secao + KeyPort, s.Port.trimmed());
        valores.insert(secao + KeyBaudRate, s.BaudRate.trimmed());
        valores.insert(secao + KeyDataBits, s.DataBits.trimmed());
        valores.insert(secao + KeyStopBits, s.StopBits.trimmed());
        valores.insert(secao + KeyParity, s.Parity.trimmed());
        valores.insert(secao + KeyFlowControl, s.FlowControl.trimmed());
        valores.insert(secao + KeyStartString, s.StartString.trimmed());
        valores.insert(secao + KeyStopString, s.StopString.trimmed());
        const QString socket = SecaoEthernet(n) + QLatin1Char('/');
        valores.insert(socket + KeyIpOrigem, b.Ethernet.IpOrigem.trimmed());
        valores.insert(socket + KeyPortaOrigem, b.Ethernet.PortaOrigem.trimmed());
    }
    return valores;
}
