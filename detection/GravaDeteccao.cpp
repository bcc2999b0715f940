#include "GravaDeteccao.h"

#include "ConfigSerialIni.h"
#include "TIniFile.h"
#include "TValoresConfigSerial.h"

#include <QRegularExpression>

void GravaDeteccao(const QString &AArquivo, int ABalanca, const TResultadoDeteccao &AResultado)
{
    using namespace ConfigSerialIni;
    const bool primeira = ABalanca == 1;
    TIniFile ini(AArquivo);
    const TLeituraFormato &leitura = AResultado.Leitura;
    QString tipo = AResultado.Tcp ? QStringLiteral("E") : QStringLiteral("S");
    if (AResultado.Usb) {
        // The USB source reads its own reports: no format and no request of the setting.
        tipo = QStringLiteral("U");
        ini.WriteString(SectionUsbBL + QString::number(ABalanca), KeyDispositivo, AResultado.Alvo);
    } else if (AResultado.Tcp) {
        static const QRegularExpression endereco(QStringLiteral("^\\[?(.+?)\\]?:(\\d+)$"));
        const QRegularExpressionMatch m = endereco.match(AResultado.Alvo);
        const QString &secao = SecaoEthernet(ABalanca);
        ini.WriteString(secao, KeyIpOrigem, m.captured(1));
        ini.WriteString(secao, KeyPortaOrigem, m.captured(2));
    } else {
        const QString &secao = SecaoSerial(ABalanca);
        const TAjusteLinha &ajuste = *AResultado.Ajuste;
        ini.WriteString(secao, KeyPort, AResultado.Alvo);
        ini.WriteString(secao, KeyBaudRate, QString::number(ajuste.Velocidade));
        ini.WriteString(secao, KeyDataBits, QString::number(int(ajuste.Bits)));
        ini.WriteString(secao, KeyStopBits, QStringLiteral("1"));
        ini.WriteString(secao, KeyParity, ajuste.TextoParidade());
        ini.WriteString(secao, KeyFlowControl, QStringLiteral("None"));
        if (leitura.Numeros) {
            ini.WriteString(secao, KeyStartString, leitura.Numeros->StartString);
            ini.WriteString(secao, KeyStopString, leitura.Numeros->StopString);
        }
    }
    ini.WriteString(
        SectionGeral, primeira ? KeyTipoLeituraOrigem_BL1 : KeyTipoLeituraOrigem_BL2, tipo);
    ini.WriteString(SectionGeral, primeira ? KeyFormato_BL1 : KeyFormato_BL2, leitura.Formato);
    ini.WriteString(SectionGeral, primeira ? KeyPedido_BL1 : KeyPedido_BL2, QString());
    if (leitura.Numeros) {
        ini.WriteString(SectionGeral, KeyExpRegular, leitura.Numeros->ExpRegular);
        ini.WriteInteger(SectionGeral, primeira ? KeyPosicaoInicial_BL1 : KeyPosicaoInicial_BL2,
            leitura.Numeros->PosicaoInicial);
        ini.WriteInteger(SectionGeral, primeira ? KeyTamanhoString_BL1 : KeyTamanhoString_BL2,
            leitura.Numeros->TamanhoString);
    }
}
