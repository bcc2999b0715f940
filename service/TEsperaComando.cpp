#include "TEsperaComando.h"

namespace
{

// A frame as text for an error message: without the blanks and line ends around it, printable
// characters as they are, others as \xHH.
QString TextoQuadro(const QByteArray &AQuadro)
{
    QString texto;
    for (const char c : AQuadro.trimmed()) {
        if (c >= 0x20 && c < 0x7f)
            texto += QLatin1Char(c);
        else
            texto += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return texto;
}

} // namespace

std::optional<TComandoBalanca> ComandoDoNome(QStringView ANome)
{
    for (const TComandoBalanca comando :
        { TComandoBalanca::Zero, TComandoBalanca::Tara, TComandoBalanca::LimpaTara }) {
        if (ANome == NomeComando(comando))
            return comando;
    }
    return std::nullopt;
}

QString NomeComando(TComandoBalanca AComando)
{
    switch (AComando) {
    case TComandoBalanca::Zero:
        return QStringLiteral("zero");
    case TComandoBalanca::Tara:
        return QStringLiteral("tare");
    case TComandoBalanca::LimpaTara:
        return QStringLiteral("clear-tare");
    }
    return QString();
}

QString NomeResultadoComando(TResultadoComando AResultado)
{
    switch (AResultado) {
    case TResultadoComando::Confirmado:
        return QStringLiteral("confirmed");
    case TResultadoComando::Enviado:
        return QStringLiteral("sent");
    case TResultadoComando::Recusado:
        return QStringLiteral("refused");
    case TResultadoComando::NaoPermitido:
        return QStringLiteral("forbidden");
    case TResultadoComando::SemComando:
        return QStringLiteral("unsupported");
    case TResultadoComando::SemEnlace:
        return QStringLiteral("link-down");
    case TResultadoComando::Ocupada:
        return QStringLiteral("busy");
    case TResultadoComando::SemResposta:
        return QStringLiteral("timeout");
    }
    return QString();
}

TEsperaComando::TEsperaComando()
{
    FRelogio.setSingleShot(true);
    FRelogio.setInterval(EsperaMaxima);
    QObject::connect(&FRelogio, &QTimer::timeout, &FRelogio, [this] {
        Conclui({ TResultadoComando::SemResposta,
            QStringLiteral("the scale did not answer within %1 ms").arg(EsperaMaxima) });
    });
}

void TEsperaComando::Inicia(std::shared_ptr<const TFormatoBalanca> AFormato,
    TComandoBalanca AComando, TAoConcluirComando AAoConcluir)
{
    FFormato = std::move(AFormato);
    FComando = AComando;
    FAoConcluir = std::move(AAoConcluir);
    FRelogio.start();
}

void TEsperaComando::IniciaSemResposta()
{
    Inicia(nullptr, TComandoBalanca::Zero, [](const TConclusaoComando &) {});
}

void TEsperaComando::Quadros(const QList<QByteArray> &AQuadros)
{
    for (const QByteArray &quadro : AQuadros) {
        if (!Esperando())
            return;
        if (!FFormato) {
            Conclui({ TResultadoComando::Enviado, QString() });
            return;
        }
        switch (FFormato->DecodificaResposta(FComando, quadro)) {
        case TRespostaComando::Confirmada:
            Conclui({ TResultadoComando::Confirmado, QString() });
            break;
        case TRespostaComando::Recusada:
            Conclui({ TResultadoComando::Recusado,
                QStringLiteral("the scale refused the command: %1").arg(TextoQuadro(quadro)) });
            break;
        case TRespostaComando::Nenhuma:
            break;
        }
    }
}

// The callback may send the next command at once: the wait is over before it runs.
void TEsperaComando::Conclui(const TConclusaoComando &AConclusao)
{
    FRelogio.stop();
    FFormato.reset();
    const TAoConcluirComando aoConcluir = std::exchange(FAoConcluir, nullptr);
    if (aoConcluir)
        aoConcluir(AConclusao);
}
