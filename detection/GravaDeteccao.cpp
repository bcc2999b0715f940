#include "GravaDeteccao.h"

#include "ConfigSerialIni.h"
#include "TIniFile.h"
#include "TValoresConfigSerial.h"

#include <QRegularExpression>

void GravaDeteccao(const QString &AArquivo, int ABalanca, const TResultadoDeteccao &AResultado)
{
    using namespace ConfigSerialIni;
    TIniFile ini(AArquivo);
    const TLeituraFormato &leitura = AResultado.Leitura;
    QString tipo = AResultado.Tcp ? QStringLiteral("E") : QStringLiteral("S");
    if (AResultado.Usb) {
        // The USB source reads its own reports: no format and no request of the setting.
        tipo = QStringLiteral("U");
        ini.WriteString(SecaoUsb(ABalanca), KeyDispositivo, AResultado.Alvo);
    } else if (AResultado.Tcp) {
        static const QRegularExpression endereco(QStringLiteral("^\\[?(.+?)\\]?:(\\d+)$"));
        const QRegularExpressionMatch m = endereco.match(AResultado.Alvo);
        const QString secao = SecaoEthernet(ABalanca);
        ini.WriteString(secao, KeyIpOrigem, m.captured(1));
        ini.WriteString(secao, KeyPortaOrigem, m.captured(2));
    } else {
        const QString secao = SecaoSerial(ABalanca);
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
    ini.WriteString(SectionGeral, ChaveBalanca(KeyTipoLeituraOrigem_BL, ABalanca), tipo);
    ini.WriteString(SectionGeral, ChaveBalanca(KeyFormato_BL, ABalanca), leitura.Formato);
    ini.WriteString(SectionGeral, ChaveBalanca(KeyPedido_BL, ABalanca), QString());
    if (leitura.Numeros) {
        ini.WriteString(SectionGeral, KeyExpRegular, leitura.Numeros->ExpRegular);
        ini.WriteInteger(SectionGeral, ChaveBalanca(KeyPosicaoInicial_BL, ABalanca),
            leitura.Numeros->PosicaoInicial);
        ini.WriteInteger(SectionGeral, ChaveBalanca(KeyTamanhoString_BL, ABalanca),
            leitura.Numeros->TamanhoString);
    }
}
