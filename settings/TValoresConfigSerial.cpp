#include "TValoresConfigSerial.h"

#include "ConfigSerialIni.h"
#include "TIniFile.h"

#include <QFile>

using namespace ConfigSerialIni;

namespace
{

TValoresSerial LeSerial(const TIniFile &AIni, const QString &ASecao, const TValoresSerial &AAtuais)
{
    TValoresSerial v;
    v.Port = AIni.ReadString(ASecao, KeyPort, AAtuais.Port);
    v.BaudRate = AIni.ReadString(ASecao, KeyBaudRate, AAtuais.BaudRate);
    v.DataBits = AIni.ReadString(ASecao, KeyDataBits, AAtuais.DataBits);
    v.StopBits = AIni.ReadString(ASecao, KeyStopBits, AAtuais.StopBits);
    v.Parity = AIni.ReadString(ASecao, KeyParity, AAtuais.Parity);
    v.FlowControl = AIni.ReadString(ASecao, KeyFlowControl, AAtuais.FlowControl);
    v.StartString = AIni.ReadString(ASecao, KeyStartString, AAtuais.StartString);
    v.StopString = AIni.ReadString(ASecao, KeyStopString, AAtuais.StopString);
    return v;
}

TValoresEthernet LeEthernet(
    const TIniFile &AIni, const QString &ASecao, const TValoresEthernet &AAtuais)
{
    TValoresEthernet v;
    v.IpOrigem = AIni.ReadString(ASecao, KeyIpOrigem, AAtuais.IpOrigem);
    v.PortaOrigem = AIni.ReadString(ASecao, KeyPortaOrigem, AAtuais.PortaOrigem);
    return v;
}

TValoresGerais LeGerais(const TIniFile &AIni, const TValoresGerais &AAtuais)
{
    const QString &g = SectionGeral;
    TValoresGerais v;
    v.Inicializar = AIni.ReadBool(g, KeyInicializar, AAtuais.Inicializar);
    v.PortaHost = AIni.ReadString(g, KeyPortaHost, AAtuais.PortaHost);
    v.ExpRegular = AIni.ReadString(g, KeyExpRegular, AAtuais.ExpRegular);
    v.TempoLeituraCom = AIni.ReadString(g, KeyTempoLeituraCom, AAtuais.TempoLeituraCom);
    // The window offers one or two scales; any other number leaves the choice as it was.
    const int balancas = AIni.ReadInteger(g, KeyNBalanca, AAtuais.NBalanca);
    v.NBalanca = balancas == 1 || balancas == 2 ? balancas : AAtuais.NBalanca;
    v.VisualizarLeituras = AIni.ReadBool(g, KeyVisualizarLeituras, AAtuais.VisualizarLeituras);
    v.UtilizaTolerancia = AIni.ReadFloat(g, KeyUtilizaTolerancia, AAtuais.UtilizaTolerancia);
    v.PassaZero = AIni.ReadBool(g, KeyPassaZero, AAtuais.PassaZero);
    v.TipoLeituraOrigem_BL1
        = AIni.ReadString(g, KeyTipoLeituraOrigem_BL1, AAtuais.TipoLeituraOrigem_BL1);
    v.TipoLeituraOrigem_BL2
        = AIni.ReadString(g, KeyTipoLeituraOrigem_BL2, AAtuais.TipoLeituraOrigem_BL2);
    v.PosicaoInicial_BL1 = AIni.ReadInteger(g, KeyPosicaoInicial_BL1, AAtuais.PosicaoInicial_BL1);
    v.TamanhoString_BL1 = AIni.ReadInteger(g, KeyTamanhoString_BL1, AAtuais.TamanhoString_BL1);
    v.PosicaoInicial_BL2 = AIni.ReadInteger(g, KeyPosicaoInicial_BL2, AAtuais.PosicaoInicial_BL2);
    v.TamanhoString_BL2 = AIni.ReadInteger(g, KeyTamanhoString_BL2, AAtuais.TamanhoString_BL2);
    v.TempoReconexao = AIni.ReadInteger(g, KeyTempoReconexao, AAtuais.TempoReconexao);
    return v;
}

TValoresHttp LeHttp(const TIniFile &AIni, const TValoresHttp &AAtuais)
{
    const QString &h = SectionHttp;
    TValoresHttp v;
    v.Ativo = AIni.ReadBool(h, KeyAtivo, AAtuais.Ativo);
    v.Endereco = AIni.ReadString(h, KeyEndereco, AAtuais.Endereco);
    v.Porta = AIni.ReadInteger(h, KeyPorta, AAtuais.Porta);
    v.Token = AIni.ReadString(h, KeyToken, AAtuais.Token);
    v.OrigensPermitidas = AIni.ReadString(h, KeyOrigensPermitidas, AAtuais.OrigensPermitidas);
    return v;
}

TValoresMqtt LeMqtt(const TIniFile &AIni, const TValoresMqtt &AAtuais)
{
    const QString &m = SectionMqtt;
    TValoresMqtt v;
    v.Ativo = AIni.ReadBool(m, KeyAtivo, AAtuais.Ativo);
    v.Servidor = AIni.ReadString(m, KeyServidor, AAtuais.Servidor);
    v.Porta = AIni.ReadInteger(m, KeyPorta, AAtuais.Porta);
    v.Usuario = AIni.ReadString(m, KeyUsuario, AAtuais.Usuario);
    v.Senha = AIni.ReadString(m, KeySenha, AAtuais.Senha);
    v.ClienteId = AIni.ReadString(m, KeyClienteId, AAtuais.ClienteId);
    v.Topico = AIni.ReadString(m, KeyTopico, AAtuais.Topico);
    v.CAArquivo = AIni.ReadString(m, KeyCAArquivo, AAtuais.CAArquivo);
    v.AceitarComandos = AIni.ReadBool(m, KeyAceitarComandos, AAtuais.AceitarComandos);
    return v;
}

void GravaHttp(TIniFile &AIni, const TValoresHttp &AValores)
{
    const QString &h = SectionHttp;
    AIni.WriteBool(h, KeyAtivo, AValores.Ativo);
    AIni.WriteString(h, KeyEndereco, AValores.Endereco);
    AIni.WriteInteger(h, KeyPorta, AValores.Porta);
    AIni.WriteString(h, KeyToken, AValores.Token);
    AIni.WriteString(h, KeyOrigensPermitidas, AValores.OrigensPermitidas);
}

void GravaMqtt(TIniFile &AIni, const TValoresMqtt &AValores)
{
    const QString &m = SectionMqtt;
    AIni.WriteBool(m, KeyAtivo, AValores.Ativo);
    AIni.WriteString(m, KeyServidor, AValores.Servidor);
    AIni.WriteInteger(m, KeyPorta, AValores.Porta);
    AIni.WriteString(m, KeyUsuario, AValores.Usuario);
    AIni.WriteString(m, KeySenha, AValores.Senha);
    AIni.WriteString(m, KeyClienteId, AValores.ClienteId);
    AIni.WriteString(m, KeyTopico, AValores.Topico);
    AIni.WriteString(m, KeyCAArquivo, AValores.CAArquivo);
    AIni.WriteBool(m, KeyAceitarComandos, AValores.AceitarComandos);
}

// A file that holds the broker's password is readable by its owner only: group and other
// permissions go before the first key is written (a missing file is created empty for that),
// and every later write keeps the file's permissions.
void ReservaAoDono(const QString &AArquivo)
{
    QFile arquivo(AArquivo);
    if (!arquivo.exists() && !arquivo.open(QIODevice::WriteOnly))
        return;
    arquivo.close();
    arquivo.setPermissions(arquivo.permissions()
        & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void GravaSerial(TIniFile &AIni, const QString &ASecao, const TValoresSerial &AValores)
{
    AIni.WriteString(ASecao, KeyPort, AValores.Port);
    AIni.WriteString(ASecao, KeyBaudRate, AValores.BaudRate);
    AIni.WriteString(ASecao, KeyDataBits, AValores.DataBits);
    AIni.WriteString(ASecao, KeyStopBits, AValores.StopBits);
    AIni.WriteString(ASecao, KeyParity, AValores.Parity);
    AIni.WriteString(ASecao, KeyFlowControl, AValores.FlowControl);
    AIni.WriteString(ASecao, KeyStartString, AValores.StartString);
    AIni.WriteString(ASecao, KeyStopString, AValores.StopString);
}

void GravaEthernet(TIniFile &AIni, const QString &ASecao, const TValoresEthernet &AValores)
{
    AIni.WriteString(ASecao, KeyIpOrigem, AValores.IpOrigem);
    AIni.WriteString(ASecao, KeyPortaOrigem, AValores.PortaOrigem);
}

// Start positions and lengths are written in the real form and read back as integers.
void GravaGerais(TIniFile &AIni, const TValoresGerais &AValores)
{
    const QString &g = SectionGeral;
    AIni.WriteBool(g, KeyInicializar, AValores.Inicializar);
    AIni.WriteString(g, KeyPortaHost, AValores.PortaHost);
    AIni.WriteString(g, KeyExpRegular, AValores.ExpRegular);
    AIni.WriteString(g, KeyTempoLeituraCom, AValores.TempoLeituraCom);
    AIni.WriteInteger(g, KeyNBalanca, AValores.NBalanca);
    AIni.WriteBool(g, KeyVisualizarLeituras, AValores.VisualizarLeituras);
    AIni.WriteFloat(g, KeyUtilizaTolerancia, AValores.UtilizaTolerancia);
    AIni.WriteBool(g, KeyPassaZero, AValores.PassaZero);
    AIni.WriteString(g, KeyTipoLeituraOrigem_BL1, AValores.TipoLeituraOrigem_BL1);
    AIni.WriteString(g, KeyTipoLeituraOrigem_BL2, AValores.TipoLeituraOrigem_BL2);
    AIni.WriteFloat(g, KeyPosicaoInicial_BL1, AValores.PosicaoInicial_BL1);
    AIni.WriteFloat(g, KeyTamanhoString_BL1, AValores.TamanhoString_BL1);
    AIni.WriteFloat(g, KeyPosicaoInicial_BL2, AValores.PosicaoInicial_BL2);
    AIni.WriteFloat(g, KeyTamanhoString_BL2, AValores.TamanhoString_BL2);
    AIni.WriteInteger(g, KeyTempoReconexao, AValores.TempoReconexao);
}

} // namespace

const QString &SecaoSerial(int ABalanca)
{
    return ABalanca == 1 ? SectionSerialBL1 : SectionSerialBL2;
}

const QString &SecaoEthernet(int ABalanca)
{
    return ABalanca == 1 ? SectionSocketBl1 : SectionSocketBl2;
}

TValoresSerial LeSecaoSerial(
    const QString &AArquivo, const QString &ASecao, const TValoresSerial &AAtuais)
{
    return LeSerial(TIniFile(AArquivo), ASecao, AAtuais);
}

void GravaSecaoSerial(
    const QString &AArquivo, const QString &ASecao, const TValoresSerial &AValores)
{
    TIniFile ini(AArquivo);
    GravaSerial(ini, ASecao, AValores);
}

TValoresEthernet LeSecaoEthernet(
    const QString &AArquivo, const QString &ASecao, const TValoresEthernet &AAtuais)
{
    return LeEthernet(TIniFile(AArquivo), ASecao, AAtuais);
}

void GravaSecaoEthernet(
    const QString &AArquivo, const QString &ASecao, const TValoresEthernet &AValores)
{
    TIniFile ini(AArquivo);
    GravaEthernet(ini, ASecao, AValores);
}

QChar TipoOrigem(const TValoresGerais &AGerais, int ABalanca)
{
    const QString &tipo
        = ABalanca == 1 ? AGerais.TipoLeituraOrigem_BL1 : AGerais.TipoLeituraOrigem_BL2;
    return tipo.isEmpty() ? QChar() : tipo.at(0);
}

TValoresConfigSerial LeValoresConfigSerial(
    const QString &AArquivo, const TValoresConfigSerial &AAtuais)
{
    const TIniFile ini(AArquivo);
    TValoresConfigSerial v;
    v.Geral = LeGerais(ini, AAtuais.Geral);
    for (int balanca = 1; balanca <= 2; ++balanca) {
        v.Serial[balanca - 1] = LeSerial(ini, SecaoSerial(balanca), AAtuais.Serial[balanca - 1]);
        v.Ethernet[balanca - 1]
            = LeEthernet(ini, SecaoEthernet(balanca), AAtuais.Ethernet[balanca - 1]);
    }
    v.Http = LeHttp(ini, AAtuais.Http);
    v.Mqtt = LeMqtt(ini, AAtuais.Mqtt);
    return v;
}

void GravaValoresConfigSerial(const QString &AArquivo, const TValoresConfigSerial &AValores)
{
    if (!AValores.Mqtt.Senha.isEmpty())
        ReservaAoDono(AArquivo);
    TIniFile ini(AArquivo);
    GravaSerial(ini, SectionSerialBL1, AValores.Serial[0]);
    GravaSerial(ini, SectionSerialBL2, AValores.Serial[1]);
    GravaEthernet(ini, SectionSocketBl1, AValores.Ethernet[0]);
    GravaEthernet(ini, SectionSocketBl2, AValores.Ethernet[1]);
    GravaGerais(ini, AValores.Geral);
    GravaHttp(ini, AValores.Http);
    GravaMqtt(ini, AValores.Mqtt);
}
