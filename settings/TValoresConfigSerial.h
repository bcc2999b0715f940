#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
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

// How many scales the file may have keys and sections for (NBalanca at most).
constexpr int MaximoBalancas = 16;

// A scale's serial section (frameConfiguracaoSerialBLn).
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

// A scale's Ethernet section (frameConfiguracaoSocketBln).
struct TValoresEthernet {
    QString IpOrigem;
    // Up to five digits as the port field shows them, blanks included.
    QString PortaOrigem = QStringLiteral("     ");

    bool operator==(const TValoresEthernet &) const = default;
};

// A USB section (frameConfiguracaoUsbBL1, ...): a hidraw path ("/dev/hidraw0") or the scale's
// vendor and product ids in hexadecimal ("0922:8003"). Read only: saving leaves the section as
// the file has it.
struct TValoresUsb {
    QString Dispositivo;

    bool operator==(const TValoresUsb &) const = default;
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
    // Seconds between the tries to open a failed source again; 0: never.
    int TempoReconexao = 5;
    // Whether the faces may send the zero and tare commands to the scales.
    bool ComandosBalanca = false;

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

// Everything the file holds of one scale: its keys of GERAL (each named with the scale's number,
// "Formato_BL3") and its two sections.
struct TValoresBalanca {
    // Only the first character counts: "S" serial, "E" Ethernet, "U" USB, anything else no
    // source.
    QString TipoLeituraOrigem;
    int PosicaoInicial = 1;
    int TamanhoString = 0;
    // The scale's data format: empty for digit runs, or "toledo", "sics", "sma", "nci", "ascii".
    QString Formato;
    // The request sent at every reading cycle, with escapes (\r \n \t \\ \xHH); empty: the
    // format's own request.
    QString Pedido;
    // Whether "PSBn" answers the scale's weight as a whole number of its smallest display step
    // ("12.500" as "12500"), for clients that cannot read a decimal point. A file without the
    // key is saved without it while it is off.
    bool RespostaInteira = false;
    // The unit the window shows beside a digit-runs scale's weight ("kg"), which the scale
    // itself does not send; empty: none. A file without the key is saved without it while it
    // is empty.
    QString Unidade;
    TValoresSerial Serial;
    TValoresEthernet Ethernet;
    TValoresUsb Usb;

    bool operator==(const TValoresBalanca &) const = default;
};

struct TValoresConfigSerial {
    TValoresGerais Geral;
    // Scale n at index n - 1; only scales 1 to BalancasNoArquivo() are read and written.
    std::array<TValoresBalanca, MaximoBalancas> Balancas;
    TValoresHttp Http;
    TValoresMqtt Mqtt;
    TValoresRegistro Registro;

    TValoresBalanca &Balanca(int ABalanca) { return Balancas.at(ABalanca - 1); }
    const TValoresBalanca &Balanca(int ABalanca) const { return Balancas.at(ABalanca - 1); }
    // The scales the file has keys for: NBalanca of them, and never fewer than two, since scales
    // 1 and 2 have always been written whatever the count.
    int BalancasNoArquivo() const { return BalancasNoArquivo(Geral.NBalanca); }
    static int BalancasNoArquivo(int ANBalanca) { return qBound(2, ANBalanca, MaximoBalancas); }

    bool operator==(const TValoresConfigSerial &) const = default;
};

// The source kind of a scale as its first character, or a null QChar.
QChar TipoOrigem(const TValoresBalanca &ABalanca);

// A key of GERAL held in the real form (the tolerance, the start positions and lengths) whose
// stored text is no number, so that a read keeps the value that stood before.
struct TValorIlegivel {
    QString Chave;
    QString Texto;
};

// The whole file as one read gives it: the values, and the real values that did not read.
struct TLeituraConfigSerial {
    TValoresConfigSerial Valores;
    QList<TValorIlegivel> Ilegiveis;
};

// Reads the whole file over AAtuais: a key that is missing or does not convert keeps its
// value in AAtuais, and so does an NBalanca outside 1 to MaximoBalancas. The keys of the scales
// beyond NBalanca (beyond 2 while NBalanca is 1) are not read.
TLeituraConfigSerial LeConfigSerial(const QString &AArquivo, const TValoresConfigSerial &AAtuais);
TValoresConfigSerial LeValoresConfigSerial(
    const QString &AArquivo, const TValoresConfigSerial &AAtuais);

// One section read over AAtuais, or written, key by key in its order.
TValoresSerial LeSecaoSerial(
    const QString &AArquivo, const QString &ASecao, const TValoresSerial &AAtuais);
void GravaSecaoSerial(
    const QString &AArquivo, const QString &ASecao, const TValoresSerial &AValores);
TValoresEthernet LeSecaoEthernet(
    const QString &AArquivo, const QString &ASecao, const TValoresEthernet &AAtuais);
void GravaSecaoEthernet(
    const QString &AArquivo, const QString &ASecao, const TValoresEthernet &AValores);

// Writes every key in the order of the save at a page switch: the serial sections of the
// scales, their Ethernet sections, GERAL, then HTTP, MQTT and REGISTRO, each in its key order.
// The keys of the scales beyond BalancasNoArquivo() are left as they are, as unknown keys are. A
// key that cannot be written throws EInOutError and ends the save there. With a broker password
// (MQTT Senha) or a web token (HTTP Token) the file is left readable and writable by its owner
// only.
void GravaValoresConfigSerial(const QString &AArquivo, const TValoresConfigSerial &AValores);
// Writes the sections that no settings frame holds: GERAL, then HTTP and MQTT, as the end of
// that save (the window's frames write their own sections first). A real value whose stored
// text is no number is left as stored while AValores holds the value that the read of ALidos
// kept in its place: only a value the operator changed replaces it. Throws and keeps the file's
// owner as GravaValoresConfigSerial does.
void GravaValoresGerais(const QString &AArquivo, const TValoresConfigSerial &AValores,
    const TValoresConfigSerial &ALidos);

// Those keys of the file, in key order. An empty text is no such key: it counts as missing.
QList<TValorIlegivel> ValoresReaisIlegiveis(const QString &AArquivo);
// The text that a key of GERAL held in the real form is written as, for the values AValores.
QString TextoValorReal(const TValoresConfigSerial &AValores, const QString &AChave);
