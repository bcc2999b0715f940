#include "TLinhaBalanca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace
{

// The live page's colours: its card, its text, and the labels of the states and of the flag.
constexpr const char *CorFundo = "#1a2128";
constexpr const char *CorTexto = "#e8eef2";
constexpr const char *CorNeutra = "#2a333c";
constexpr const char *CorLendo = "#2e6b3f";
constexpr const char *CorAviso = "#7a622e";
constexpr const char *CorFalha = "#7a2e2e";
constexpr const char *CorPassouZero = "#2e4f7a";

const char *CorEstado(TEstadoBalanca AEstado)
{
    switch (AEstado) {
    case TEstadoBalanca::Lendo:
        return CorLendo;
    case TEstadoBalanca::EmMovimento:
    case TEstadoBalanca::Ilegivel:
    case TEstadoBalanca::Silencioso:
    case TEstadoBalanca::Reconectando:
        return CorAviso;
    case TEstadoBalanca::Falhou:
        return CorFalha;
    case TEstadoBalanca::Nenhum:
    case TEstadoBalanca::Parado:
        break;
    }
    return CorNeutra;
}

// The weight as a number, without the leading zeros of the scale's text; a text that is no
// whole number is shown as it is.
QString TextoPeso(const QString &APeso)
{
    bool numero = false;
    const qlonglong valor = APeso.trimmed().toLongLong(&numero);
    return numero ? QString::number(valor) : APeso;
}

QString Origem(const TInstantaneoBalanca &AInstantaneo)
{
    if (AInstantaneo.TemOrigem() && !AInstantaneo.PorRede)
        return AInstantaneo.Dispositivo;
    return AInstantaneo.Host + QLatin1Char(':') + QString::number(AInstantaneo.PortaEthernet);
}

} // namespace

QString NomeEstadoOperador(TEstadoBalanca AEstado)
{
    switch (AEstado) {
    case TEstadoBalanca::Nenhum:
        return QStringLiteral("Sin origen");
    case TEstadoBalanca::Parado:
        return QStringLiteral("Detenida");
    case TEstadoBalanca::Lendo:
        return QStringLiteral("Leyendo");
    case TEstadoBalanca::EmMovimento:
        return QStringLiteral("En movimiento");
    case TEstadoBalanca::Ilegivel:
        return QStringLiteral("Ilegible");
    case TEstadoBalanca::Silencioso:
        return QStringLiteral("Sin datos");
    case TEstadoBalanca::Falhou:
        return QStringLiteral("Falló");
    case TEstadoBalanca::Reconectando:
        return QStringLiteral("Reconectando");
    }
    return QString();
}

QString TempoDecorrido(qint64 ASegundos)
{
    constexpr qint64 minuto = 60, hora = 60 * minuto, dia = 24 * hora;
    if (ASegundos < minuto)
        return QStringLiteral("%1 s").arg(qMax<qint64>(ASegundos, 0));
    if (ASegundos < hora)
        return QStringLiteral("%1 min").arg(ASegundos / minuto);
    if (ASegundos < dia)
        return QStringLiteral("%1 h %2 min")
            .arg(ASegundos / hora)
            .arg(ASegundos % hora / minuto, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 d %2 h").arg(ASegundos / dia).arg(ASegundos % dia / hora);
}

TLinhaBalanca::TLinhaBalanca(int ABalanca, QWidget *parent)
    : QFrame(parent)
    , FNome(NovoRotulo(QStringLiteral("lblNomeBalanca%1").arg(ABalanca)))
    , FPeso(NovoRotulo(QStringLiteral("lblPesoBalanca%1").arg(ABalanca)))
    , FEstado(NovoRotulo(QStringLiteral("lblEstadoBalanca%1").arg(ABalanca)))
    , FZero(NovoRotulo(QStringLiteral("lblZeroBalanca%1").arg(ABalanca)))
{
    setObjectName(QStringLiteral("linhaBalanca%1").arg(ABalanca));
    setAutoFillBackground(true);
    QPalette cores = palette();
    cores.setColor(QPalette::Window, QColor(CorFundo));
    cores.setColor(QPalette::WindowText, QColor(CorTexto));
    setPalette(cores);

    QFont negrito = FPeso->font();
    negrito.setBold(true);
    negrito.setPointSizeF(negrito.pointSizeF() * 1.25);
    FPeso->setFont(negrito);
    FPeso->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FPeso->setMinimumWidth(FPeso->fontMetrics().horizontalAdvance(QStringLiteral("-0000000")));

    auto *linha = new QHBoxLayout(this);
    linha->setContentsMargins(6, 2, 6, 2);
    linha->setSpacing(8);
    linha->addWidget(FNome, 1);
    linha->addWidget(FPeso);
    linha->addWidget(FEstado);
    linha->addWidget(FZero);
    auto *tramas = new QPushButton(QStringLiteral("Ver tramas"), this);
    tramas->setObjectName(QStringLiteral("btnVerTramas%1").arg(ABalanca));
    tramas->setToolTip(QStringLiteral("Las últimas tramas recibidas de la balanza y su lectura"));
    connect(tramas, &QPushButton::clicked, this, &TLinhaBalanca::VerTramas);
    linha->addWidget(tramas);
}

QLabel *TLinhaBalanca::NovoRotulo(const QString &ANome)
{
    auto *rotulo = new QLabel(this);
    rotulo->setObjectName(ANome);
    return rotulo;
}

void TLinhaBalanca::Pinta(QLabel *ARotulo, const char *AFundo)
{
    const QString folha = QStringLiteral(
        "QLabel { background: %1; color: %2; border-radius: 8px; padding: 1px 8px; }")
                              .arg(QLatin1String(AFundo), QLatin1String(CorTexto));
    // The line is shown anew every second; its style is worked out again only when it changes.
    if (ARotulo->styleSheet() != folha)
        ARotulo->setStyleSheet(folha);
}

void TLinhaBalanca::Mostra(const TInstantaneoBalanca &AInstantaneo, qint64 ASegundosNoEstado)
{
    FNome->setText(
        QStringLiteral("Balanza %1  %2").arg(AInstantaneo.Balanca).arg(Origem(AInstantaneo)));
    FPeso->setText(TextoPeso(AInstantaneo.PesoEstavel));
    FEstado->setText(NomeEstadoOperador(AInstantaneo.Estado) + QStringLiteral(" · ")
        + TempoDecorrido(ASegundosNoEstado));
    Pinta(FEstado, CorEstado(AInstantaneo.Estado));
    FZero->setVisible(AInstantaneo.UtilizaPassaZero);
    FZero->setText(AInstantaneo.PassouZero ? QStringLiteral("Pasó por cero")
                                           : QStringLiteral("No pasó por cero"));
    Pinta(FZero, AInstantaneo.PassouZero ? CorPassouZero : CorNeutra);
}
