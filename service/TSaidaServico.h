#pragma once

#include "TStatusSink.h"
#include "TValoresConfigSerial.h"

#include <QString>

// The program's name, the caption of the messages the service shows.
inline const QString TituloAplicacao = QStringLiteral("VarnockSerialServer");

// The kind of a message shown to the operator, which decides its icon.
enum class TIconeMensagem { Nenhum, Informacao, Erro };

// What the scale service tells its operator: status lines (the status log), messages that a
// window shows in a modal box, and the moments that change what the window's server button
// and tray icon show. A service without a window ignores the last three.
class TSaidaServico : public TStatusSink
{
public:
    virtual void MostraMensagem(const QString &texto, const QString &titulo, TIconeMensagem icone)
        = 0;
    // The query server was activated by a start: the service counts as started.
    virtual void ServidorAtivado() { }
    // A stop deactivated the query server.
    virtual void ServidorDesativado() { }
    // A stop, or a start that failed: the service shows as stopped.
    virtual void ServicoParado() { }
};

// Where the service takes the settings in force at a start and at a port test: the window
// loads the file into its controls and hands back what they hold; without a window the file
// is read over the values of the previous load. Either way the values come with the stored
// numbers that the same read of the file could not read.
class TFonteConfiguracoes
{
public:
    virtual ~TFonteConfiguracoes() = default;
    virtual TLeituraConfigSerial LeConfiguracoes() = 0;
    // The serial section of one scale only.
    virtual TValoresSerial LeSerial(int ABalanca) = 0;
};

// The listening side of the query protocol as the service starts and stops it.
class TServidorConsultas
{
public:
    virtual ~TServidorConsultas() = default;
    virtual bool Ativo() const = 0;
    // Listens on the port; throws with the error's text when that fails.
    virtual void Ativa(quint16 APorta) = 0;
    // Closes the listening socket and every client connection.
    virtual void Desativa() = 0;
};
