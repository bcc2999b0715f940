#include "TValoresConfigSerial.h"

#include "ConfigSerialIni.h"
#include "IniValueForms.h"
#include "TIniFile.h"

#include <QFile>

using namespace ConfigSerialIni;

namespace
{

// An integer that the file holds in the real form ("1.0"), as the page switch writes the start
// positions and lengths; it is read back as an integer.
struct TInteiroComoReal {
    int &Valor;
};

// A switch that a newer version added to the file: off unless the file says otherwise, and
// written only when it is on or the file holds it already, so that a file without it is saved
// byte for byte as before.
struct TChaveAcrescentada {
    bool &Valor;
};
// The same for a text, written only when it is not empty or the file holds it already.
struct TTextoAcrescentado {
    QString &Valor;
};

// Reads each key it is shown into the value that stands for it; the value as it was is the
// default when the key is missing or does not convert.
struct TLeitor {
    const TIniFile &Ini;
    const QString &Secao;

    void operator()(const QString &AChave, QString &AValor) const
    {
        AValor = Ini.ReadString(Secao, AChave, AValor);
    }
    void operator()(const QString &AChave, bool &AValor) const
    {
        AValor = Ini.ReadBool(Secao, AChave, AValor);
    }
    void operator()(const QString &AChave, int &AValor) const
    {
        AValor = Ini.ReadInteger(Secao, AChave, AValor);
    }
    void operator()(const QString &AChave, double &AValor) const
    {
        AValor = Ini.ReadFloat(Secao, AChave, AValor);
    }
    void operator()(const QString &AChave, TInteiroComoReal AValor) const
    {
        (*this)(AChave, AValor.Valor);
    }
    void operator()(const QString &AChave, TChaveAcrescentada AValor) const
    {
        (*this)(AChave, AValor.Valor);
    }
    void operator()(const QString &AChave, TTextoAcrescentado AValor) const
    {
        (*this)(AChave, AValor.Valor);
    }
};

// Writes each key it is shown with its value, in the order shown, except the real values
// listed in Mantidas, whose stored text stays as it is.
struct TGravador {
    TIniFile &Ini;
    const QString &Secao;
    const QStringList &Mantidas;

    void operator()(const QString &AChave, const QString &AValor) const
    {
        Ini.WriteString(Secao, AChave, AValor);
    }
    void operator()(const QString &AChave, bool AValor) const
    {
        Ini.WriteBool(Secao, AChave, AValor);
    }
    void operator()(const QString &AChave, int AValor) const
    {
        Ini.WriteInteger(Secao, AChave, AValor);
    }
    void operator()(const QString &AChave, double AValor) const
    {
        if (!Mantidas.contains(AChave))
            Ini.WriteFloat(Secao, AChave, AValor);
    }
    void operator()(const QString &AChave, TInteiroComoReal AValor) const
    {
        if (!Mantidas.contains(AChave))
            Ini.WriteFloat(Secao, AChave, AValor.Valor);
    }
    void operator()(const QString &AChave, TChaveAcrescentada AValor) const
    {
        if (AValor.Valor || Ini.ValueExists(Secao, AChave))
            Ini.WriteBool(Secao, AChave, AValor.Valor);
    }
    void operator()(const QString &AChave, TTextoAcrescentado AValor) const
    {
        if (!AValor.Valor.isEmpty() || Ini.ValueExists(Secao, AChave))
            Ini.WriteString(Secao, AChave, AValor.Valor);
    }
};

// Lists the keys held in the real form whose stored text is no number.
struct TBuscaIlegiveis {
    const TIniFile &Ini;
    QList<TValorIlegivel> &Ilegiveis;

    template <typename Valor> void operator()(const QString &, Valor &&) const { }
    void operator()(const QString &AChave, double &) const
    {
        Verifica(AChave, [](const QString &ATexto) { return IniTextToFloat(ATexto).has_value(); });
    }
    void operator()(const QString &AChave, TInteiroComoReal) const
    {
        Verifica(
            AChave, [](const QString &ATexto) { return IniTextToInteger(ATexto).has_value(); });
    }
    template <typename Converte> void Verifica(const QString &AChave, Converte AConverte) const
    {
        const QString texto = Ini.ReadString(SectionGeral, AChave, QString());
        if (!texto.isEmpty() && !AConverte(texto))
            Ilegiveis.append({ AChave, texto });
    }
};

// Finds the text that one key held in the real form is written as.
struct TTextoReal {
    const QString &Chave;
    QString &Texto;

    template <typename Valor> void operator()(const QString &, Valor &&) const { }
    void operator()(const QString &AChave, double &AValor) const
    {
        if (AChave == Chave)
            Texto = IniFloatToText(AValor);
    }
    void operator()(const QString &AChave, TInteiroComoReal AValor) const
    {
        if (AChave == Chave)
            Texto = IniFloatToText(AValor.Valor);
    }
};

// Each section's keys with the values that hold them, in the order of the file. Reading and
// writing both walk these lists, so the two can never disagree on a key or its form. A write
// walks a copy of the values, since the lists hand out references that a read fills.
template <typename Visita> void Campos(Visita &&AVisita, TValoresSerial &v)
{
    AVisita(KeyPort, v.Port);
    AVisita(KeyBaudRate, v.BaudRate);
    AVisita(KeyDataBits, v.DataBits);
    AVisita(KeyStopBits, v.StopBits);
    AVisita(KeyParity, v.Parity);
    AVisita(KeyFlowControl, v.FlowControl);
    AVisita(KeyStartString, v.StartString);
    AVisita(KeyStopString, v.StopString);
}

template <typename Visita> void Campos(Visita &&AVisita, TValoresEthernet &v)
{
    AVisita(KeyIpOrigem, v.IpOrigem);
    AVisita(KeyPortaOrigem, v.PortaOrigem);
}

template <typename Visita> void Campos(Visita &&AVisita, TValoresGerais &v)
{
    AVisita(KeyInicializar, v.Inicializar);
    AVisita(KeyPortaHost, v.PortaHost);
    AVisita(KeyExpRegular, v.ExpRegular);
    AVisita(KeyTempoLeituraCom, v.TempoLeituraCom);
    AVisita(KeyNBalanca, v.NBalanca);
    AVisita(KeyVisualizarLeituras, v.VisualizarLeituras);
    AVisita(KeyUtilizaTolerancia, v.UtilizaTolerancia);
    AVisita(KeyPassaZero, v.PassaZero);
    AVisita(KeyTipoLeituraOrigem_BL1, v.TipoLeituraOrigem_BL1);
    AVisita(KeyTipoLeituraOrigem_BL2, v.TipoLeituraOrigem_BL2);
    AVisita(KeyPosicaoInicial_BL1, TInteiroComoReal { v.PosicaoInicial_BL1 });
    AVisita(KeyTamanhoString_BL1, TInteiroComoReal { v.TamanhoString_BL1 });
    AVisita(KeyPosicaoInicial_BL2, TInteiroComoReal { v.PosicaoInicial_BL2 });
    AVisita(KeyTamanhoString_BL2, TInteiroComoReal { v.TamanhoString_BL2 });
    AVisita(KeyFormato_BL1, v.Formato_BL1);
    AVisita(KeyFormato_BL2, v.Formato_BL2);
    AVisita(KeyPedido_BL1, v.Pedido_BL1);
    AVisita(KeyPedido_BL2, v.Pedido_BL2);
    AVisita(KeyTempoReconexao, v.TempoReconexao);
    AVisita(KeyComandosBalanca, v.ComandosBalanca);
    AVisita(KeyRespostaInteira_BL1, TChaveAcrescentada { v.RespostaInteira_BL1 });
    AVisita(KeyRespostaInteira_BL2, TChaveAcrescentada { v.RespostaInteira_BL2 });
    AVisita(KeyUnidade_BL1, TTextoAcrescentado { v.Unidade_BL1 });
    AVisita(KeyUnidade_BL2, TTextoAcrescentado { v.Unidade_BL2 });
}

template <typename Visita> void Campos(Visita &&AVisita, TValoresHttp &v)
{
    AVisita(KeyAtivo, v.Ativo);
    AVisita(KeyEndereco, v.Endereco);
    AVisita(KeyPorta, v.Porta);
    AVisita(KeyToken, v.Token);
    AVisita(KeyOrigensPermitidas, v.OrigensPermitidas);
}

template <typename Visita> void Campos(Visita &&AVisita, TValoresMqtt &v)
{
    AVisita(KeyAtivo, v.Ativo);
    AVisita(KeyServidor, v.Servidor);
    AVisita(KeyPorta, v.Porta);
    AVisita(KeyUsuario, v.Usuario);
    AVisita(KeySenha, v.Senha);
    AVisita(KeyClienteId, v.ClienteId);
    AVisita(KeyTopico, v.Topico);
    AVisita(KeyCAArquivo, v.CAArquivo);
    AVisita(KeyAceitarComandos, v.AceitarComandos);
    AVisita(KeyIntervaloPublicacao, v.IntervaloPublicacao);
}

template <typename Visita> void Campos(Visita &&AVisita, TValoresRegistro &v)
{
    AVisita(KeyAtivo, v.Ativo);
    AVisita(KeyArquivo, v.Arquivo);
    AVisita(KeyRajadaRegistros, v.RajadaRegistros);
    AVisita(KeyRegistrosPorMinuto, v.RegistrosPorMinuto);
}

template <typename Valores>
Valores LeSecao(const TIniFile &AIni, const QString &ASecao, const Valores &AAtuais)
{
    Valores v = AAtuais;
    Campos(TLeitor { AIni, ASecao }, v);
    return v;
}

template <typename Valores>
void GravaSecao(TIniFile &AIni, const QString &ASecao, const Valores &AValores,
    const QStringList &AMantidas = {})
{
    Valores copia = AValores;
    Campos(TGravador { AIni, ASecao, AMantidas }, copia);
}

TValoresGerais LeGerais(const TIniFile &AIni, const TValoresGerais &AAtuais)
{
    TValoresGerais v = LeSecao(AIni, SectionGeral, AAtuais);
    // The window offers one or two scales; any other number leaves the choice as it was.
    if (v.NBalanca != 1 && v.NBalanca != 2)
        v.NBalanca = AAtuais.NBalanca;
    return v;
}

void GravaSecoesGerais(
    TIniFile &AIni, const TValoresConfigSerial &AValores, const QStringList &AMantidas = {})
{
    GravaSecao(AIni, SectionGeral, AValores.Geral, AMantidas);
    GravaSecao(AIni, SectionHttp, AValores.Http);
    GravaSecao(AIni, SectionMqtt, AValores.Mqtt);
    GravaSecao(AIni, SectionRegistro, AValores.Registro);
}

// A file that holds a secret (the broker's password, the web face's token) is readable by its
// owner only: group and other permissions go before the first key is written, and every later
// write keeps the file's permissions. A file the program creates is its owner's alone from the
// start as well (it is created empty for that), since a secret may be written into it later,
// by the program or by hand.
void ReservaAoDono(const QString &AArquivo, bool ASegredo)
{
    QFile arquivo(AArquivo);
    if (arquivo.exists() ? !ASegredo : !arquivo.open(QIODevice::WriteOnly))
        return;
    arquivo.close();
    arquivo.setPermissions(arquivo.permissions()
        & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

bool TemSegredo(const TValoresConfigSerial &AValores)
{
    return !AValores.Mqtt.Senha.isEmpty() || !AValores.Http.Token.isEmpty();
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
    return LeSecao(TIniFile(AArquivo), ASecao, AAtuais);
}

void GravaSecaoSerial(
    const QString &AArquivo, const QString &ASecao, const TValoresSerial &AValores)
{
    ReservaAoDono(AArquivo, false);
    TIniFile ini(AArquivo);
    GravaSecao(ini, ASecao, AValores);
}

TValoresEthernet LeSecaoEthernet(
    const QString &AArquivo, const QString &ASecao, const TValoresEthernet &AAtuais)
{
    return LeSecao(TIniFile(AArquivo), ASecao, AAtuais);
}

void GravaSecaoEthernet(
    const QString &AArquivo, const QString &ASecao, const TValoresEthernet &AValores)
{
    ReservaAoDono(AArquivo, false);
    TIniFile ini(AArquivo);
    GravaSecao(ini, ASecao, AValores);
}

QChar TipoOrigem(const TValoresGerais &AGerais, int ABalanca)
{
    const QString &tipo
        = ABalanca == 1 ? AGerais.TipoLeituraOrigem_BL1 : AGerais.TipoLeituraOrigem_BL2;
    return tipo.isEmpty() ? QChar() : tipo.at(0);
}

TValoresGeraisBalanca ValoresGeraisBalanca(const TValoresGerais &AGerais, int ABalanca)
{
    if (ABalanca == 1)
        return { AGerais.PosicaoInicial_BL1, AGerais.TamanhoString_BL1, AGerais.Formato_BL1,
            AGerais.Pedido_BL1, KeyFormato_BL1, KeyPedido_BL1, AGerais.RespostaInteira_BL1,
            AGerais.Unidade_BL1 };
    return { AGerais.PosicaoInicial_BL2, AGerais.TamanhoString_BL2, AGerais.Formato_BL2,
        AGerais.Pedido_BL2, KeyFormato_BL2, KeyPedido_BL2, AGerais.RespostaInteira_BL2,
        AGerais.Unidade_BL2 };
}

TValoresConfigSerial LeValoresConfigSerial(
    const QString &AArquivo, const TValoresConfigSerial &AAtuais)
{
    const TIniFile ini(AArquivo);
    TValoresConfigSerial v;
    v.Geral = LeGerais(ini, AAtuais.Geral);
    for (int balanca = 1; balanca <= 2; ++balanca) {
        v.Serial[balanca - 1] = LeSecao(ini, SecaoSerial(balanca), AAtuais.Serial[balanca - 1]);
        v.Ethernet[balanca - 1]
            = LeSecao(ini, SecaoEthernet(balanca), AAtuais.Ethernet[balanca - 1]);
    }
    v.Http = LeSecao(ini, SectionHttp, AAtuais.Http);
    v.Mqtt = LeSecao(ini, SectionMqtt, AAtuais.Mqtt);
    v.Registro = LeSecao(ini, SectionRegistro, AAtuais.Registro);
    return v;
}

void GravaValoresConfigSerial(const QString &AArquivo, const TValoresConfigSerial &AValores)
{
    ReservaAoDono(AArquivo, TemSegredo(AValores));
    TIniFile ini(AArquivo);
    GravaSecao(ini, SectionSerialBL1, AValores.Serial[0]);
    GravaSecao(ini, SectionSerialBL2, AValores.Serial[1]);
    GravaSecao(ini, SectionSocketBl1, AValores.Ethernet[0]);
    GravaSecao(ini, SectionSocketBl2, AValores.Ethernet[1]);
    GravaSecoesGerais(ini, AValores);
}

void GravaValoresGerais(const QString &AArquivo, const TValoresConfigSerial &AValores,
    const TValoresConfigSerial &ALidos)
{
    QStringList mantidas;
    for (const TValorIlegivel &ilegivel : ValoresReaisIlegiveis(AArquivo)) {
        if (TextoValorReal(AValores.Geral, ilegivel.Chave)
            == TextoValorReal(ALidos.Geral, ilegivel.Chave))
            mantidas << ilegivel.Chave;
    }
    ReservaAoDono(AArquivo, TemSegredo(AValores));
    TIniFile ini(AArquivo);
    GravaSecoesGerais(ini, AValores, mantidas);
}

QList<TValorIlegivel> ValoresReaisIlegiveis(const QString &AArquivo)
{
    const TIniFile ini(AArquivo);
    QList<TValorIlegivel> ilegiveis;
    TValoresGerais valores;
    Campos(TBuscaIlegiveis { ini, ilegiveis }, valores);
    return ilegiveis;
}

QString TextoValorReal(const TValoresGerais &AGerais, const QString &AChave)
{
    QString texto;
    TValoresGerais valores = AGerais;
    Campos(TTextoReal { AChave, texto }, valores);
    return texto;
}
