#include "TValoresConfigSerial.h"

#include "ConfigSerialIni.h"
#include "IniValueForms.h"
#include "TIniDocument.h"
#include "TIniFile.h"

#include <QFile>

using namespace ConfigSerialIni;

namespace
{

using TBalancas = std::array<TValoresBalanca, MaximoBalancas>;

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

// Reads each key it is shown into the value that stands for it, from a file loaded once; the
// value as it was is the default when the key is missing or does not convert. A key held in the
// real form whose text is no number is listed as well.
struct TLeitor {
    const TIniDocument &Ini;
    const QString &Secao;
    QList<TValorIlegivel> *Ilegiveis = nullptr;

    void operator()(const QString &AChave, QString &AValor) const
    {
        AValor = Ini.Value(Secao, AChave).value_or(AValor);
    }
    void operator()(const QString &AChave, bool &AValor) const
    {
        int valor = AValor ? 1 : 0;
        (*this)(AChave, valor);
        AValor = valor != 0;
    }
    void operator()(const QString &AChave, int &AValor) const
    {
        Converte(AChave, AValor, IniTextToInteger, false);
    }
    void operator()(const QString &AChave, double &AValor) const
    {
        Converte(AChave, AValor, IniTextToFloat, true);
    }
    void operator()(const QString &AChave, TInteiroComoReal AValor) const
    {
        Converte(AChave, AValor.Valor, IniTextToInteger, true);
    }
    void operator()(const QString &AChave, TChaveAcrescentada AValor) const
    {
        (*this)(AChave, AValor.Valor);
    }
    template <typename Valor, typename Conversao>
    void Converte(const QString &AChave, Valor &AValor, Conversao AConversao, bool AReal) const
    {
        const std::optional<QString> texto = Ini.Value(Secao, AChave);
        if (!texto)
            return;
        if (const auto valor = AConversao(*texto))
            AValor = *valor;
        else if (AReal && Ilegiveis && !texto->isEmpty())
            Ilegiveis->append({ AChave, *texto });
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

// The keys of one scale in GERAL, as scales 3 and on have them: together, in this order.
template <typename Visita> void Campos(Visita &&AVisita, TValoresUsb &v)
{
    AVisita(KeyDispositivo, v.Dispositivo);
}

template <typename Visita> void CamposBalanca(Visita &&AVisita, TValoresBalanca &b, int n)
{
    AVisita(ChaveBalanca(KeyTipoLeituraOrigem_BL, n), b.TipoLeituraOrigem);
    AVisita(ChaveBalanca(KeyPosicaoInicial_BL, n), TInteiroComoReal { b.PosicaoInicial });
    AVisita(ChaveBalanca(KeyTamanhoString_BL, n), TInteiroComoReal { b.TamanhoString });
    AVisita(ChaveBalanca(KeyFormato_BL, n), b.Formato);
    AVisita(ChaveBalanca(KeyPedido_BL, n), b.Pedido);
    AVisita(ChaveBalanca(KeyRespostaInteira_BL, n), TChaveAcrescentada { b.RespostaInteira });
    AVisita(ChaveBalanca(KeyUnidade_BL, n), TTextoAcrescentado { b.Unidade });
}

// GERAL: the general keys, the keys of scales 1 and 2 in the places they have always had (each
// kind of key for both scales in turn), then the keys of scales 3 to AQuantidade.
template <typename Visita>
void Campos(Visita &&AVisita, TValoresGerais &v, TBalancas &b, int AQuantidade)
{
    const auto ambas = [&b](auto AVisitaUma) {
        for (int n = 1; n <= 2; ++n)
            AVisitaUma(b[n - 1], n);
    };
    AVisita(KeyInicializar, v.Inicializar);
    AVisita(KeyPortaHost, v.PortaHost);
    AVisita(KeyExpRegular, v.ExpRegular);
    AVisita(KeyTempoLeituraCom, v.TempoLeituraCom);
    AVisita(KeyNBalanca, v.NBalanca);
    AVisita(KeyVisualizarLeituras, v.VisualizarLeituras);
    AVisita(KeyUtilizaTolerancia, v.UtilizaTolerancia);
    AVisita(KeyPassaZero, v.PassaZero);
    ambas([&](TValoresBalanca &AB, int n) {
        AVisita(ChaveBalanca(KeyTipoLeituraOrigem_BL, n), AB.TipoLeituraOrigem);
    });
    ambas([&](TValoresBalanca &AB, int n) {
        AVisita(ChaveBalanca(KeyPosicaoInicial_BL, n), TInteiroComoReal { AB.PosicaoInicial });
        AVisita(ChaveBalanca(KeyTamanhoString_BL, n), TInteiroComoReal { AB.TamanhoString });
    });
    ambas([&](TValoresBalanca &AB, int n) { AVisita(ChaveBalanca(KeyFormato_BL, n), AB.Formato); });
    ambas([&](TValoresBalanca &AB, int n) { AVisita(ChaveBalanca(KeyPedido_BL, n), AB.Pedido); });
    AVisita(KeyTempoReconexao, v.TempoReconexao);
    AVisita(KeyComandosBalanca, v.ComandosBalanca);
    ambas([&](TValoresBalanca &AB, int n) {
        AVisita(ChaveBalanca(KeyRespostaInteira_BL, n), TChaveAcrescentada { AB.RespostaInteira });
    });
    ambas([&](TValoresBalanca &AB, int n) {
        AVisita(ChaveBalanca(KeyUnidade_BL, n), TTextoAcrescentado { AB.Unidade });
    });
    for (int n = 3; n <= AQuantidade; ++n)
        CamposBalanca(AVisita, b[n - 1], n);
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
Valores LeSecao(const TIniDocument &AIni, const QString &ASecao, const Valores &AAtuais)
{
    Valores v = AAtuais;
    Campos(TLeitor { AIni, ASecao }, v);
    return v;
}

template <typename Valores>
void GravaSecao(TIniFile &AIni, const QString &ASecao, const Valores &AValores)
{
    Valores copia = AValores;
    Campos(TGravador { AIni, ASecao, {} }, copia);
}

// GERAL read over the values ALeitura holds. The count of scales comes first, since it says which
// scales have keys; a count outside 1 to MaximoBalancas leaves the choice as it was.
void LeGerais(const TIniDocument &AIni, TLeituraConfigSerial &ALeitura)
{
    TValoresConfigSerial &v = ALeitura.Valores;
    int nbalanca = v.Geral.NBalanca;
    TLeitor { AIni, SectionGeral }(KeyNBalanca, nbalanca);
    if (nbalanca < 1 || nbalanca > MaximoBalancas)
        nbalanca = v.Geral.NBalanca;
    Campos(TLeitor { AIni, SectionGeral, &ALeitura.Ilegiveis }, v.Geral, v.Balancas,
        TValoresConfigSerial::BalancasNoArquivo(nbalanca));
    v.Geral.NBalanca = nbalanca;
}

void GravaSecoesGerais(
    TIniFile &AIni, const TValoresConfigSerial &AValores, const QStringList &AMantidas = {})
{
    TValoresConfigSerial copia = AValores;
    Campos(TGravador { AIni, SectionGeral, AMantidas }, copia.Geral, copia.Balancas,
        copia.BalancasNoArquivo());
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

TValoresSerial LeSecaoSerial(
    const QString &AArquivo, const QString &ASecao, const TValoresSerial &AAtuais)
{
    return LeSecao(TIniDocument::Load(AArquivo), ASecao, AAtuais);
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
    return LeSecao(TIniDocument::Load(AArquivo), ASecao, AAtuais);
}

void GravaSecaoEthernet(
    const QString &AArquivo, const QString &ASecao, const TValoresEthernet &AValores)
{
    ReservaAoDono(AArquivo, false);
    TIniFile ini(AArquivo);
    GravaSecao(ini, ASecao, AValores);
}

QChar TipoOrigem(const TValoresBalanca &ABalanca)
{
    return ABalanca.TipoLeituraOrigem.isEmpty() ? QChar() : ABalanca.TipoLeituraOrigem.at(0);
}

TLeituraConfigSerial LeConfigSerial(const QString &AArquivo, const TValoresConfigSerial &AAtuais)
{
    const TIniDocument ini = TIniDocument::Load(AArquivo);
    TLeituraConfigSerial leitura { AAtuais, {} };
    TValoresConfigSerial &v = leitura.Valores;
    LeGerais(ini, leitura);
    for (int n = 1; n <= v.BalancasNoArquivo(); ++n) {
        TValoresBalanca &b = v.Balanca(n);
        b.Serial = LeSecao(ini, SecaoSerial(n), b.Serial);
        b.Ethernet = LeSecao(ini, SecaoEthernet(n), b.Ethernet);
        b.Usb = LeSecao(ini, SecaoUsb(n), b.Usb);
    }
    v.Http = LeSecao(ini, SectionHttp, v.Http);
    v.Mqtt = LeSecao(ini, SectionMqtt, v.Mqtt);
    v.Registro = LeSecao(ini, SectionRegistro, v.Registro);
    return leitura;
}

TValoresConfigSerial LeValoresConfigSerial(
    const QString &AArquivo, const TValoresConfigSerial &AAtuais)
{
    return LeConfigSerial(AArquivo, AAtuais).Valores;
}

void GravaValoresConfigSerial(const QString &AArquivo, const TValoresConfigSerial &AValores)
{
    ReservaAoDono(AArquivo, TemSegredo(AValores));
    TIniFile ini(AArquivo);
    for (int n = 1; n <= AValores.BalancasNoArquivo(); ++n)
        GravaSecao(ini, SecaoSerial(n), AValores.Balanca(n).Serial);
    for (int n = 1; n <= AValores.BalancasNoArquivo(); ++n)
        GravaSecao(ini, SecaoEthernet(n), AValores.Balanca(n).Ethernet);
    GravaSecoesGerais(ini, AValores);
}

void GravaValoresGerais(const QString &AArquivo, const TValoresConfigSerial &AValores,
    const TValoresConfigSerial &ALidos)
{
    QStringList mantidas;
    for (const TValorIlegivel &ilegivel : ValoresReaisIlegiveis(AArquivo)) {
        if (TextoValorReal(AValores, ilegivel.Chave) == TextoValorReal(ALidos, ilegivel.Chave))
            mantidas << ilegivel.Chave;
    }
    ReservaAoDono(AArquivo, TemSegredo(AValores));
    TIniFile ini(AArquivo);
    GravaSecoesGerais(ini, AValores, mantidas);
}

QList<TValorIlegivel> ValoresReaisIlegiveis(const QString &AArquivo)
{
    return LeConfigSerial(AArquivo, TValoresConfigSerial {}).Ilegiveis;
}

QString TextoValorReal(const TValoresConfigSerial &AValores, const QString &AChave)
{
    QString texto;
    TValoresConfigSerial valores = AValores;
    Campos(
        TTextoReal { AChave, texto }, valores.Geral, valores.Balancas, valores.BalancasNoArquivo());
    return texto;
}
