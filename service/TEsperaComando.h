#pragma once

#include "TFormatoBalanca.h"
#include "TLeSerial.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// What became of a zero or tare command sent to a scale.
enum class TResultadoComando {
    // The scale confirmed it.
    Confirmado,
    // Sent; the scale's format has no reply to it.
    Enviado,
    // The scale answered that it did not do it.
    Recusado,
    // ComandosBalanca is off.
    NaoPermitido,
    // The scale's format has no such command (digit runs have none).
    SemComando,
    // The scale has no source, is not being read (its newest reading brought nothing), or its
    // link is not open.
    SemEnlace,
    // An earlier command to the scale is still in flight.
    Ocupada,
    // The scale did not answer in time.
    SemResposta,
};

struct TConclusaoComando {
    TResultadoComando Resultado = TResultadoComando::Confirmado;
    // What went wrong, for the faces' answers; empty when all went well.
    QString Motivo;
};
using TAoConcluirComando = std::function<void(const TConclusaoComando &)>;

// The names the faces give the commands: "zero", "tare", "clear-tare".
std::optional<TComandoBalanca> ComandoDoNome(QStringView ANome);
QString NomeComando(TComandoBalanca AComando);
// The outcome as the faces name it: "confirmed", "sent", "refused", "forbidden", "unsupported",
// "link-down", "busy", "timeout".
QString NomeResultadoComando(TResultadoComando AResultado);

// The one command of a scale in flight: the frames the scale sends after it are shown to it.
// A command the scale answers waits for the first frame that answers it, or the end of the
// wait, which concludes it. A command the scale does not answer is in flight until the scale's
// next frame (or the end of the wait): a scale is sent no more commands than it sends frames, so
// none pile up on a link the scale does not read. Main thread only.
class TEsperaComando
{
public:
    // How long a scale may take to answer a command, in milliseconds.
    static constexpr int EsperaMaxima = TLeSerial::EsperaResposta;

    TEsperaComando();
    bool Esperando() const { return FAoConcluir != nullptr; }
    // Waits for AFormato's answer to AComando; AAoConcluir is called once, later.
    void Inicia(std::shared_ptr<const TFormatoBalanca> AFormato, TComandoBalanca AComando,
        TAoConcluirComando AAoConcluir);
    // Holds a command without an answer until the scale's next frame; nobody is called.
    void IniciaSemResposta();
    // Frames the scale sent, oldest first.
    void Quadros(const QList<QByteArray> &AQuadros);

private:
    void Conclui(const TConclusaoComando &AConclusao);

    std::shared_ptr<const TFormatoBalanca> FFormato;
    TComandoBalanca FComando = TComandoBalanca::Zero;
    TAoConcluirComando FAoConcluir;
    QTimer FRelogio;
};
