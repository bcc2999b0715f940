#include "TConfiguracaoPesagem.h"

#include "ConfigSerialIni.h"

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
        { geral(KeyTipoLeituraOrigem_BL1), g.TipoLeituraOrigem_BL1.trimmed() },
        { geral(KeyTipoLeituraOrigem_BL2), g.TipoLeituraOrigem_BL2.trimmed() },
        { geral(KeyPosicaoInicial_BL1), QString::number(g.PosicaoInicial_BL1) },
        { geral(KeyTamanhoString_BL1), QString::number(g.TamanhoString_BL1) },
        { geral(KeyPosicaoInicial_BL2), QString::number(g.PosicaoInicial_BL2) },
        { geral(KeyTamanhoString_BL2), QString::number(g.TamanhoString_BL2) },
        { geral(KeyFormato_BL1), g.Formato_BL1.trimmed() },
        { geral(KeyFormato_BL2), g.Formato_BL2.trimmed() },
        { geral(KeyPedido_BL1), g.Pedido_BL1 },
        { geral(KeyPedido_BL2), g.Pedido_BL2 },
    };
    const QString seriais[] = { SectionSerialBL1, SectionSerialBL2 };
    const QString socketes[] = { SectionSocketBl1, SectionSocketBl2 };
    for (size_t i = 0; i < v.Serial.size(); ++i) {
        const TValoresSerial &s = v.Serial[i];
        const QString secao = seriais[i] + QLatin1Char('/');
        valores.insert(secao + KeyPort, s.Port.trimmed());
        valores.insert(secao + KeyBaudRate, s.BaudRate.trimmed());
        valores.insert(secao + KeyDataBits, s.DataBits.trimmed());
        valores.insert(secao + KeyStopBits, s.StopBits.trimmed());
        valores.insert(secao + KeyParity, s.Parity.trimmed());
        valores.insert(secao + KeyFlowControl, s.FlowControl.trimmed());
        valores.insert(secao + KeyStartString, s.StartString.trimmed());
        valores.insert(secao + KeyStopString, s.StopString.trimmed());
        const TValoresEthernet &e = v.Ethernet[i];
        valores.insert(socketes[i] + QLatin1Char('/') + KeyIpOrigem, e.IpOrigem.trimmed());
        valores.insert(socketes[i] + QLatin1Char('/') + KeyPortaOrigem, e.PortaOrigem.trimmed());
    }
    return valores;
}
