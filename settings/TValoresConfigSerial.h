#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

// Every key of ConfigSerial.ini as plain values, with the values a new window starts with.
// Texts are kept exactly as stored (also a list text that no list offers), so that a save
// writes back what a load read.

// The items of the serial settings' lists, in list order. A source is built from the position
// of the stored text in its list (-1 when the list does not have it).
namespace ItensSerial
{
inline const QStringList BaudRate
    = { QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
          QStringLiteral("9600"), QStringLiteral("14400"), QStringLiteral("19200"),
          QStringLiteral("38400"), QStringLiteral("56000"), QStringLiteral("57600"),
          QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000") };
inline const QStringList DataBits
    = { QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8") };
inline const QStringList StopBits
    = { QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2") };
inline const QStringList Parity = { QStringLiteral("None"), QStringLiteral("Odd"),
    QStringLiteral("Even"), QStringLiteral("Mark"), QStringLiteral("Space") };
inline const QStringList FlowControl = { QStringLiteral("Hardware"), QStringLiteral("Software"),
    QStringLiteral("None"), QStringLiteral("Custom") };
} // namespace ItensSerial

// How many scales the file has keys and sections for.
constexpr int MaximoBalancas = 2;

// A serial section (frameConfiguracaoSerialBL1 or frameConfiguracaoSerialBL2).
struct TValoresSerial {
    QString Port = QStringLiteral("COM1");
    QString BaudRate = QStringLiteral("9600");
    QString DataBits = QStringLiteral("8");
    QString StopBits = QStringLiteral("1");
    QString Parity = QStringLiteral("None");
    QString FlowControl = QStringLiteral("None");
    QString StartString;
    QString StopString;

    bool operator==(const TValoresSerial &) const = default;
};

// An Ethernet section (frameConfiguracaoSocketBl1 or frameConfiguracaoSocketBl2).
struct TValoresEthernet {
    QString IpOrigem;
    // Up to five digits as the port field shows them, blanks included.
    QString PortaOrigem = QStringLiteral("     ");

    bool operator==(const TValoresEthernet &) const = default;
};

// The section GERAL.
struct TValoresGerais {
    bool Inicializar = false;
    QString PortaHost = QStringLiteral("9191");
    QString ExpRegular = QStringLiteral("\\d\\d\\d\\d\\d+");
    QString TempoLeituraCom = QStringLiteral("1000");
    int NBalanca = 1;
    bool VisualizarLeituras = false;
    double UtilizaTolerancia = 0;
    bool PassaZero = false;
    // Only the first character counts: "S" serial, "E" Ethernet, anything else no source.
    QString TipoLeituraOrigem_BL1;
    QString TipoLeituraOrigem_BL2;
    int PosicaoInicial_BL1 = 1;
    int TamanhoString_BL1 = 0;
    int PosicaoInicial_BL2 = 1;
    int TamanhoString_BL2 = 0;
    // The scale's data format: empty for digit runs, or "toledo", "sics", "sma", "nci", "ascii".
    QString Formato_BL1;
    QString Formato_BL2;
    // The request sent at every reading cycle, with escapes (\r \n \t \\ \xHH); empty: the
    // format's own request.
    QString Pedido_BL1;
    QString Pedido_BL2;
    // Seconds between the tries to open a failed source again; 0: never.
    int TempoReconexao = 5;
    // Whether the faces may send the zero and tare commands to the scales.
    bool ComandosBalanca = false;
    // Whether "PSB1"/"PSB2" answer a scale's weight as a whole number of its smallest display
    // step ("12.500" as "12500"), for clients that cannot read a decimal point. A file without
    // the key is saved without it while it is off.
    bool RespostaInteira_BL1 = false;
    bool RespostaInteira_BL2 = false;
    // The unit the window shows beside a digit-runs scale's weight ("kg"), which the scale
    // itself does not send; empty: none. A file without the key is saved without it while it
    // is empty.
    QString Unidade_BL1;
    QString Unidade_BL2;

    bool operator==(const TValoresGerais &) const = default;
};

// The section HTTP: the face for web applications.
struct TValoresHttp {
    bool Ativo = true;
    QString Endereco = QStringLiteral("127.0.0.1");
    int Porta = 9192;
    // When set, every request but the live page needs "Authorization: Bearer <Token>".
    QString Token;
    // Web origins separated by blanks, or "*".
    QString OrigensPermitidas;

    bool operator==(const TValoresHttp &) const = default;
};

// The section MQTT: publishing to a message broker.
struct TValoresMqtt {
    bool Ativo = false;
    QString Servidor;
    int Porta = 1883;
    QString Usuario;
    QString Senha;
    // Empty: the host name.
    QString ClienteId;
    // Empty: "balancas/" and the host name.
    QString Topico;
    // When set, TLS with that CA file.
    QString CAArquivo;
    bool AceitarComandos = false;
    // Each scale is published at most once in this many milliseconds (its latest object).
    int IntervaloPublicacao = 200;

    bool operator==(const TValoresMqtt &) const = default;
};

// The section REGISTRO: the database of registered weighings.
struct TValoresRegistro {
    bool Ativo = true;
    // A relative path is taken from the directory of ConfigSerial.ini.
    QString Arquivo = QStringLiteral("pesagens.sqlite");
    // Each client address may register this many weighings at once, and then this many a
    // minute.
    int RajadaRegistros = 30;
    int RegistrosPorMinuto = 120;

    bool operator==(const TValoresRegistro &) const = default;
};

struct TValoresConfigSerial {
    TValoresGerais Geral;
    std::array<TValoresSerial, MaximoBalancas> Serial;
    std::array<TValoresEthernet, MaximoBalancas> Ethernet;
    TValoresHttp Http;
    TValoresMqtt Mqtt;
    TValoresRegistro Registro;

    bool operator==(const TValoresConfigSerial &) const = default;
};

// The source kind of scale ABalanca (1 or 2) as its first character, or a null QChar.
QChar TipoOrigem(const TValoresGerais &AGerais, int ABalanca);

// The GERAL keys of one scale, with the names of the keys that are checked at a start.
struct TValoresGeraisBalanca {
    int PosicaoInicial = 1;
    int TamanhoString = 0;
    QString Formato;
    QString Pedido;
    QString ChaveFormato;
    QString ChavePedido;
    bool RespostaInteira = false;
    QString Unidade;
};
// The GERAL keys of scale ABalanca (1 or 2).
TValoresGeraisBalanca ValoresGeraisBalanca(const TValoresGerais &AGerais, int ABalanca);

// Reads the whole file over AAtuais: a key that is missing or does not convert keeps its
// value in AAtuais, and so does an NBalanca other than 1 or 2.
TValoresConfigSerial LeValoresConfigSerial(
    const QString &AArquivo, const TValoresConfigSerial &AAtuais);

// The sections of scale ABalanca (1 or 2).
const QString &SecaoSerial(int ABalanca);
const QString &SecaoEthernet(int ABalanca);

// One section read over AAtuais, or written, key by key in its order.
TValoresSerial LeSecaoSerial(
    const QString &AArquivo, const QString &ASecao, const TValoresSerial &AAtuais);
void GravaSecaoSerial(
    const QString &AArquivo, const QString &ASecao, const TValoresSerial &AValores);
TValoresEthernet LeSecaoEthernet(
    const QString &AArquivo, const QString &ASecao, const TValoresEthernet &AAtuais);
void GravaSecaoEthernet(
    const QString &AArquivo, const QString &ASecao, const TValoresEthernet &AValores);

// Writes every key in the order of the save at a page switch: the serial sections of scale 1
// and 2, the Ethernet sections of scale 1 and 2, GERAL, then HTTP, MQTT and REGISTRO, each in its
// key order. A key that cannot be written throws EInOutError and ends the save there. With a broker
// password (MQTT Senha) or a web token (HTTP Token) the file is left readable and writable by its
// owner only.
void GravaValoresConfigSerial(const QString &AArquivo, const TValoresConfigSerial &AValores);
// Writes the sections that no settings frame holds: GERAL, then HTTP and MQTT, as the end of
// that save (the window's frames write their own sections first). A real value whose stored
// text is no number is left as stored while AValores holds the value that the read of ALidos
// kept in its place: only a value the operator changed replaces it. Throws and keeps the file's
// owner as GravaValoresConfigSerial does.
void GravaValoresGerais(const QString &AArquivo, const TValoresConfigSerial &AValores,
    const TValoresConfigSerial &ALidos);

// A key of GERAL held in the real form (the tolerance, the start positions and lengths) whose
// stored text is no number, so that a read keeps the value that stood before.
struct TValorIlegivel {
    QString Chave;
    QString Texto;
};
// Those keys of the file, in key order. An empty text is no such key: it counts as missing.
QList<TValorIlegivel> ValoresReaisIlegiveis(const QString &AArquivo);
// The text that a key of GERAL held in the real form is written as, for the values AGerais.
QString TextoValorReal(const TValoresGerais &AGerais, const QString &AChave);
