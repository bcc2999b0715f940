#pragma once

#include <QString>
#include <optional>

// The settings file of the service: ConfigSerial.ini in the process's current working
// directory, worked out anew at every call (the executable's directory plays no part).
QString ConfigSerialFileName();

// Why a settings file that is there cannot be read as settings (a folder, unreadable, no
// section the program knows: random bytes, a file of NUL bytes), or nothing when it can. A missing
// or empty file is no fault: it is a first start.
std::optional<QString> ProblemaArquivoConfigSerial(const QString &fileName);

// Section and key names of ConfigSerial.ini.
namespace ConfigSerialIni
{

// General settings.
inline const QString SectionGeral = QStringLiteral("GERAL");
inline const QString KeyInicializar = QStringLiteral("Inicializar");
inline const QString KeyPortaHost = QStringLiteral("PortaHost");
inline const QString KeyExpRegular = QStringLiteral("ExpRegular");
inline const QString KeyTempoLeituraCom = QStringLiteral("TempoLeituraCom");
inline const QString KeyNBalanca = QStringLiteral("NBalanca");
inline const QString KeyVisualizarLeituras = QStringLiteral("VisualizarLeituras");
inline const QString KeyUtilizaTolerancia = QStringLiteral("UtilizaTolerancia");
inline const QString KeyPassaZero = QStringLiteral("PassaZero");
inline const QString KeyTempoReconexao = QStringLiteral("TempoReconexao");
inline const QString KeyComandosBalanca = QStringLiteral("ComandosBalanca");

// The keys of GERAL that each scale has: the name below with the scale's number appended
// ("Formato_BL" and 3 give "Formato_BL3").
inline const QString KeyTipoLeituraOrigem_BL = QStringLiteral("TipoLeituraOrigem_BL");
inline const QString KeyPosicaoInicial_BL = QStringLiteral("PosicaoInicial_BL");
inline const QString KeyTamanhoString_BL = QStringLiteral("TamanhoString_BL");
inline const QString KeyFormato_BL = QStringLiteral("Formato_BL");
inline const QString KeyPedido_BL = QStringLiteral("Pedido_BL");
inline const QString KeyRespostaInteira_BL = QStringLiteral("RespostaInteira_BL");
inline const QString KeyUnidade_BL = QStringLiteral("Unidade_BL");
QString ChaveBalanca(const QString &AChave, int ABalanca);

// The settings frames' sections of each scale, named after the frames with the scale's number;
// note "BL" against "Bl".
QString SecaoSerial(int ABalanca);
QString SecaoEthernet(int ABalanca);
QString SecaoUsb(int ABalanca);

// Keys of a serial section.
inline const QString KeyPort = QStringLiteral("Port");
inline const QString KeyBaudRate = QStringLiteral("BaudRate");
inline const QString KeyDataBits = QStringLiteral("DataBits");
inline const QString KeyStopBits = QStringLiteral("StopBits");
inline const QString KeyParity = QStringLiteral("Parity");
inline const QString KeyFlowControl = QStringLiteral("FlowControl");
inline const QString KeyStartString = QStringLiteral("StartString");
inline const QString KeyStopString = QStringLiteral("StopString");

// Keys of an Ethernet section.
inline const QString KeyIpOrigem = QStringLiteral("IpOrigem");
inline const QString KeyPortaOrigem = QStringLiteral("PortaOrigem");

// A USB scale's section is this name and the scale's number; its one key names the device.
inline const QString SectionUsbBL = QStringLiteral("frameConfiguracaoUsbBL");
inline const QString KeyDispositivo = QStringLiteral("Dispositivo");

// The face for web applications.
inline const QString SectionHttp = QStringLiteral("HTTP");
inline const QString KeyAtivo = QStringLiteral("Ativo");
inline const QString KeyEndereco = QStringLiteral("Endereco");
inline const QString KeyPorta = QStringLiteral("Porta");
inline const QString KeyToken = QStringLiteral("Token");
inline const QString KeyOrigensPermitidas = QStringLiteral("OrigensPermitidas");

// Publishing to a message broker (also KeyAtivo and KeyPorta).
inline const QString SectionMqtt = QStringLiteral("MQTT");
inline const QString KeyServidor = QStringLiteral("Servidor");
inline const QString KeyUsuario = QStringLiteral("Usuario");
inline const QString KeySenha = QStringLiteral("Senha");
inline const QString KeyClienteId = QStringLiteral("ClienteId");
inline const QString KeyTopico = QStringLiteral("Topico");
inline const QString KeyCAArquivo = QStringLiteral("CAArquivo");
inline const QString KeyAceitarComandos = QStringLiteral("AceitarComandos");
inline const QString KeyIntervaloPublicacao = QStringLiteral("IntervaloPublicacao");

// The record of registered weighings (also KeyAtivo).
inline const QString SectionRegistro = QStringLiteral("REGISTRO");
inline const QString KeyArquivo = QStringLiteral("Arquivo");
inline const QString KeyRajadaRegistros = QStringLiteral("RajadaRegistros");
inline const QString KeyRegistrosPorMinuto = QStringLiteral("RegistrosPorMinuto");

} // namespace ConfigSerialIni
