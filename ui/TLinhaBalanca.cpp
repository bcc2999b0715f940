/*
 * Builds one scale's panel and refreshes it from snapshots. The constructor creates each label and
 * button as a child of the panel. It lays them out in a header, the digits with their marks, the
 * desk controls and an outcome line. It turns clicks into the Comanda, Registra, VerTramas and
 * Imprime signals for the owner to act on. Mostra is the refresh entry: it writes the name and the
 * state with its elapsed time, then calls MostraPeso, MostraMarcas and MostraComandos. Colours go
 * through Pinta and Acende, which replace a label's style sheet only when the new one differs.
 */
#include "TLinhaBalanca.h"

#include "TRotuloElidido.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
// Digits and marks that tell nothing current: a stopped or failed scale, an unlit mark.
constexpr const char *CorApagada = "#6b7580";

// Lendo is green. The states where data is moving, unreadable, silent or the link is coming back
// are amber. Falhou is red. Nenhum and Parado fall to the neutral grey, and so would any value
// outside the listed enumerators.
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
    // Examples: " 00123 " gives "123" and "-0050" gives "-50". "12.5" fails toLongLong and is
    // shown untouched.
    bool numero = false;
    const qlonglong valor = APeso.trimmed().toLongLong(&numero);
    return numero ? QString::number(valor) : APeso;
}

// Whether the scale's weight is current: its reader brings data it can read.
bool Atual(TEstadoBalanca AEstado)
{
    // Only these two states count as current. Ilegivel, Silencioso, Reconectando, Falhou, Parado
    // and Nenhum leave the digits and marks unlit.
    return AEstado == TEstadoBalanca::Lendo || AEstado == TEstadoBalanca::EmMovimento;
}

// The weight the digits show: the newest reading's for a scale with a format, the stable one
// for digit runs (which have no other), or "—" where there is none to show (a failed link, a
// scale never read, a reading out of range without a value).
QString TextoDigitos(const TInstantaneoBalanca &AInstantaneo)
{
    static const QString nenhum = QStringLiteral("—");
    // A failed or reconnecting link shows the dash even when a reading lingers. Next, a live
    // reading decides, and a reading without a weight also gives the dash.
    if (AInstantaneo.Estado == TEstadoBalanca::Falhou
        || AInstantaneo.Estado == TEstadoBalanca::Reconectando)
        return nenhum;
    if (AInstantaneo.LeituraViva)
        return AInstantaneo.LeituraViva->Peso ? AInstantaneo.LeituraViva->Peso->Texto() : nenhum;
    // A scale that is not current and was never stable, still holding the text "0", shows the dash
    // instead of a zero it never read. With EstavelEm valid, the same "0" is shown as "0".
    if (!Atual(AInstantaneo.Estado) && !AInstantaneo.EstavelEm.isValid()
        && AInstantaneo.PesoEstavel == QStringLiteral("0"))
        return nenhum;
    return TextoPeso(AInstantaneo.PesoEstavel);
}

// At zero: the scale's centre-of-zero mark or a zero reading; for digit runs, a stable weight
// within the tolerance.
bool NoZero(const TInstantaneoBalanca &AInstantaneo, double ATolerancia)
{
    // With a live reading, either the scale's zero flag or a zero mantissa counts as zero.
    if (const auto &leitura = AInstantaneo.LeituraViva)
        return leitura->NoZero || (leitura->Peso && leitura->Peso->Mantissa == 0);
    // A scale with a format but no live reading is never at zero.
    if (!AInstantaneo.Formato.isEmpty())
        return false;
    bool numero = false;
    const double valor = AInstantaneo.PesoEstavel.trimmed().toDouble(&numero);
    // For digit runs with tolerance 0.5, "-0.3" is at zero and "0.7" is not; text that is no
    // number never is.
    return numero && qAbs(valor) <= ATolerancia;
}

QString Origem(const TInstantaneoBalanca &AInstantaneo)
{
    // A scale with its own local source is named by its device. A network scale, or one with no
    // source, shows Host:PortaEthernet.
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
    // Negative spans show "0 s". For 3725 s: 3725 / 3600 = 1 hour, and 3725 % 3600 / 60 = 2
    // minutes, padded to "1 h 02 min". For 90000 s: 1 day, and 90000 % 86400 / 3600 = 1, giving "1
    // d 1 h"; the hours there are not padded.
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
    , FNome(new TRotuloElidido(this))
    , FPeso(NovoRotulo(QStringLiteral("lblPesoBalanca%1").arg(ABalanca)))
    , FUnidade(NovoRotulo(QStringLiteral("lblUnidadeBalanca%1").arg(ABalanca)))
    , FEstado(NovoRotulo(QStringLiteral("lblEstadoBalanca%1").arg(ABalanca)))
    , FEstavel(NovoRotulo(QStringLiteral("lblEstavelBalanca%1").arg(ABalanca)))
    , FMovimento(NovoRotulo(QStringLiteral("lblMovimentoBalanca%1").arg(ABalanca)))
    , FBrutoLiquido(NovoRotulo(QStringLiteral("lblBrutoLiquidoBalanca%1").arg(ABalanca)))
    , FTara(NovoRotulo(QStringLiteral("lblTaraBalanca%1").arg(ABalanca)))
    , FNoZero(NovoRotulo(QStringLiteral("lblNoZeroBalanca%1").arg(ABalanca)))
    , FFaixa(NovoRotulo(QStringLiteral("lblFaixaBalanca%1").arg(ABalanca)))
    , FZero(NovoRotulo(QStringLiteral("lblZeroBalanca%1").arg(ABalanca)))
    , FBotaoZero(
          NovoBotao(QStringLiteral("btnZeroBalanca%1").arg(ABalanca), QStringLiteral("Cero")))
    , FBotaoTara(
          NovoBotao(QStringLiteral("btnTaraBalanca%1").arg(ABalanca), QStringLiteral("Tara")))
    , FBotaoLimpaTara(NovoBotao(
          QStringLiteral("btnLimpaTaraBalanca%1").arg(ABalanca), QStringLiteral("Borrar tara")))
    , FReferencia(new QLineEdit(this))
    , FBotaoRegistra(NovoBotao(
          QStringLiteral("btnRegistraBalanca%1").arg(ABalanca), QStringLiteral("Registrar")))
    , FBotaoImprime(NovoBotao(
          QStringLiteral("btnImprimeBalanca%1").arg(ABalanca), QStringLiteral("Imprimir ticket")))
    , FResultado(NovoRotulo(QStringLiteral("lblResultadoBalanca%1").arg(ABalanca)))
{
    setObjectName(QStringLiteral("linhaBalanca%1").arg(ABalanca));
    FNome->setObjectName(QStringLiteral("lblNomeBalanca%1").arg(ABalanca));
    // Without auto-fill the palette's Window colour would not be painted, and the card would not
    // get its dark background.
    setAutoFillBackground(true);
    QPalette cores = palette();
    cores.setColor(QPalette::Window, QColor(CorFundo));
    cores.setColor(QPalette::WindowText, QColor(CorTexto));
    setPalette(cores);

    QFont digitos = FPeso->font();
    digitos.setBold(true);
    digitos.setPixelSize(AlturaDigitos);
    FPeso->setFont(digitos);
    FPeso->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The same width on every panel, so the scales' digits line up.
    FPeso->setFixedWidth(FPeso->fontMetrics().horizontalAdvance(QStringLiteral("-00000.00")));
    QFont unidade = FUnidade->font();
    unidade.setPixelSize(AlturaDigitos / 2);
    FUnidade->setFont(unidade);
    // A short unit, or none, keeps the column at this width, so the marks beside it do not shift.
    FUnidade->setMinimumWidth(FUnidade->fontMetrics().horizontalAdvance(QStringLiteral("kgm")));
    FUnidade->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    FEstavel->setText(QStringLiteral("Estable"));
    FMovimento->setText(QStringLiteral("En movimiento"));
    FNoZero->setText(QStringLiteral("Cero"));
    FResultado->setWordWrap(true);
    FReferencia->setObjectName(QStringLiteral("edtReferenciaBalanca%1").arg(ABalanca));
    FReferencia->setPlaceholderText(QStringLiteral("Referencia"));
    // As long a reference as the web face takes.
    FReferencia->setMaxLength(64);
    FReferencia->setToolTip(QStringLiteral("Referencia que se guarda con la pesada (opcional)"));
    auto *tramas
        = NovoBotao(QStringLiteral("btnVerTramas%1").arg(ABalanca), QStringLiteral("Ver tramas"));
    tramas->setToolTip(QStringLiteral("Las últimas tramas recibidas de la balanza y su lectura"));
    connect(tramas, &QPushButton::clicked, this, &TLinhaBalanca::VerTramas);
    // The command buttons only emit Comanda; sending the command and reporting the outcome through
    // MostraResultado is left to whoever is connected.
    connect(
        FBotaoZero, &QPushButton::clicked, this, [this] { emit Comanda(TComandoBalanca::Zero); });
    connect(
        FBotaoTara, &QPushButton::clicked, this, [this] { emit Comanda(TComandoBalanca::Tara); });
    connect(FBotaoLimpaTara, &QPushButton::clicked, this,
        [this] { emit Comanda(TComandoBalanca::LimpaTara); });
    // Enter in the reference field registers just as the button does. The reference goes out as
    // typed, possibly empty.
    const auto registra = [this] { emit Registra(FReferencia->text()); };
    connect(FBotaoRegistra, &QPushButton::clicked, this, registra);
    connect(FReferencia, &QLineEdit::returnPressed, this, registra);
    FBotaoImprime->setToolTip(QStringLiteral("Imprime el ticket de la última pesada registrada"));
    connect(FBotaoImprime, &QPushButton::clicked, this, &TLinhaBalanca::Imprime);

    auto *cabecalho = new QHBoxLayout;
    cabecalho->addWidget(FNome, 1);
    cabecalho->addWidget(FZero);
    cabecalho->addWidget(FEstado);
    cabecalho->addWidget(tramas);
    // The marks in two rows beside the digits: the load's, then the weight's kind and range.
    auto *marcas = new QGridLayout;
    marcas->setSpacing(3);
    marcas->addWidget(FEstavel, 0, 0);
    marcas->addWidget(FMovimento, 0, 1);
    marcas->addWidget(FNoZero, 0, 2);
    marcas->addWidget(FBrutoLiquido, 1, 0);
    marcas->addWidget(FTara, 1, 1);
    marcas->addWidget(FFaixa, 1, 2);
    // The stretch on an empty fourth column keeps the three mark columns packed to the left.
    marcas->setColumnStretch(3, 1);
    auto *visor = new QHBoxLayout;
    visor->addWidget(FPeso);
    visor->addWidget(FUnidade);
    visor->addLayout(marcas, 1);
    auto *mesa = new QHBoxLayout;
    mesa->setSpacing(3);
    for (QWidget *controle : std::initializer_list<QWidget *> {
             FBotaoZero, FBotaoTara, FBotaoLimpaTara, FReferencia, FBotaoRegistra, FBotaoImprime })
        mesa->addWidget(controle);
    auto *coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(6, 2, 6, 3);
    coluna->setSpacing(2);
    coluna->addLayout(cabecalho);
    coluna->addLayout(visor);
    coluna->addLayout(mesa);
    coluna->addWidget(FResultado);
    // The outcome line and the print button stay hidden until MostraResultado or PermiteImpressao
    // shows them. The command buttons start as MostraComandos sets them for an empty format name,
    // until the first Mostra.
    FResultado->hide();
    FBotaoImprime->hide();
    MostraComandos(QString());
}

QLabel *TLinhaBalanca::NovoRotulo(const QString &ANome)
{
    auto *rotulo = new QLabel(this);
    rotulo->setObjectName(ANome);
    return rotulo;
}

QPushButton *TLinhaBalanca::NovoBotao(const QString &ANome, const QString &ATexto)
{
    auto *botao = new QPushButton(ATexto, this);
    botao->setObjectName(ANome);
    return botao;
}

void TLinhaBalanca::Pinta(QLabel *ARotulo, const char *AFundo, const char *ATexto)
{
    // A null text colour paints with CorTexto.
    const QString folha
        = QStringLiteral(
            "QLabel { background: %1; color: %2; border-radius: 7px; padding: 0px 5px; }")
              .arg(QLatin1String(AFundo), QLatin1String(ATexto ? ATexto : CorTexto));
    // The panel is shown anew every second; its style is worked out again only when it changes.
    if (ARotulo->styleSheet() != folha)
        ARotulo->setStyleSheet(folha);
}

// A lit mark takes its colour; an unlit one stays in place, greyed.
void TLinhaBalanca::Acende(QLabel *AMarca, bool AAceso, const char *ACor)
{
    // The lit state is also kept as the label's "aceso" property, apart from its colours.
    AMarca->setProperty("aceso", AAceso);
    Pinta(AMarca, AAceso ? ACor : CorNeutra, AAceso ? CorTexto : CorApagada);
}

void TLinhaBalanca::Mostra(const TInstantaneoBalanca &AInstantaneo, qint64 ASegundosNoEstado,
    const TAjustesLinha &AAjustes)
{
    FNome->PoeTexto(
        QStringLiteral("Balanza %1  %2").arg(AInstantaneo.Balanca).arg(Origem(AInstantaneo)));
    FEstado->setText(NomeEstadoOperador(AInstantaneo.Estado) + QStringLiteral(" · ")
        + TempoDecorrido(ASegundosNoEstado));
    Pinta(FEstado, CorEstado(AInstantaneo.Estado));
    MostraPeso(AInstantaneo, AAjustes);
    MostraMarcas(AInstantaneo, AAjustes);
    // The snapshot's format wins. A scale not yet started has none, so its configured format still
    // decides which command buttons stand.
    MostraComandos(AInstantaneo.Formato.isEmpty() ? AAjustes.Formato : AInstantaneo.Formato);
}

void TLinhaBalanca::MostraPeso(
    const TInstantaneoBalanca &AInstantaneo, const TAjustesLinha &AAjustes)
{
    const bool atual = Atual(AInstantaneo.Estado);
    FPeso->setText(TextoDigitos(AInstantaneo));
    // Digits that are not current are greyed and marked "atual" false, though they may still show
    // the last stable weight.
    FPeso->setProperty("atual", atual);
    const QString cor
        = QStringLiteral("QLabel { color: %1; }").arg(QLatin1String(atual ? CorTexto : CorApagada));
    if (FPeso->styleSheet() != cor)
        FPeso->setStyleSheet(cor);
    const auto &leitura = AInstantaneo.LeituraViva;
    // For digit runs the unit is the configured one. With a format, it comes from the live
    // reading, or is empty while there is none.
    FUnidade->setText(AInstantaneo.Formato.isEmpty() ? AAjustes.Unidade
            : leitura                                ? NomeUnidade(leitura->Unidade)
                                                     : QString());
}

void TLinhaBalanca::MostraMarcas(
    const TInstantaneoBalanca &AInstantaneo, const TAjustesLinha &AAjustes)
{
    // A scale that is not read says nothing now: every mark is unlit.
    const bool atual = Atual(AInstantaneo.Estado);
    // With no live reading, value_or gives a default TLeituraBalanca, so the net or gross, tare
    // and range marks follow that default's fields.
    const TLeituraBalanca leitura = AInstantaneo.LeituraViva.value_or(TLeituraBalanca());
    // A format says whether its load moves; for digit runs the stabiliser found no stable step.
    const bool movimento = AInstantaneo.LeituraViva
        ? leitura.Movimento
        : AInstantaneo.Estado == TEstadoBalanca::EmMovimento;
    // Stable lights only in Lendo. A scale in EmMovimento never lights it, even for a digit run
    // whose reading says nothing of motion.
    Acende(FEstavel, AInstantaneo.Estado == TEstadoBalanca::Lendo && !movimento, CorLendo);
    Acende(FMovimento, atual && movimento, CorAviso);
    Acende(FNoZero, atual && NoZero(AInstantaneo, AAjustes.Tolerancia), CorPassouZero);

    // Each optional mark is hidden when the reading lacks it. When it is shown, it is lit only
    // while the scale is current.
    FBrutoLiquido->setVisible(leitura.BrutoLiquido != TBrutoLiquido::Nenhum);
    FBrutoLiquido->setText(leitura.BrutoLiquido == TBrutoLiquido::Liquido
            ? QStringLiteral("Neto")
            : QStringLiteral("Bruto"));
    Acende(FBrutoLiquido, atual, CorPassouZero);
    FTara->setVisible(leitura.Tara.has_value());
    if (leitura.Tara)
        FTara->setText(QStringLiteral("Tara %1 %2")
                           .arg(leitura.Tara->Texto(), NomeUnidade(leitura.Unidade))
                           .trimmed());
    Acende(FTara, atual, CorPassouZero);
    FFaixa->setVisible(leitura.Faixa != TFaixa::Normal);
    // Any range other than Normal or Acima reads "Bajo rango".
    FFaixa->setText(leitura.Faixa == TFaixa::Acima ? QStringLiteral("Sobrecarga")
                                                   : QStringLiteral("Bajo rango"));
    Acende(FFaixa, atual, CorFalha);

    // The pass-through-zero flag shows only for scales that use it. It is blue once passed and
    // grey before, whatever the state.
    FZero->setVisible(AInstantaneo.UtilizaPassaZero);
    FZero->setText(AInstantaneo.PassouZero ? QStringLiteral("Pasó por cero")
                                           : QStringLiteral("No pasó por cero"));
    Pinta(FZero, AInstantaneo.PassouZero ? CorPassouZero : CorNeutra);
}

// The zero and tare buttons stand where the scale's format has the command.
void TLinhaBalanca::MostraComandos(const QString &AFormato)
{
    // A format object is created from its name on each call. If none can be created, all three
    // buttons hide. A command with empty text also hides its button.
    const std::unique_ptr<TFormatoBalanca> formato = CriaFormatoBalanca(AFormato);
    const auto tem = [&formato](TComandoBalanca AComando) {
        return formato && !formato->Comando(AComando).isEmpty();
    };
    FBotaoZero->setVisible(tem(TComandoBalanca::Zero));
    FBotaoTara->setVisible(tem(TComandoBalanca::Tara));
    FBotaoLimpaTara->setVisible(tem(TComandoBalanca::LimpaTara));
}

void TLinhaBalanca::MostraResultado(const QString &ATexto)
{
    FResultado->setText(ATexto);
    // An empty text hides the outcome line instead of leaving an empty row.
    FResultado->setVisible(!ATexto.isEmpty());
}

void TLinhaBalanca::PermiteImpressao(bool APermite)
{
    FBotaoImprime->setVisible(APermite);
}

void TLinhaBalanca::PermiteRegistro(bool APermite)
{
    // The reference field and the register button are shown or hidden together, so a reference is
    // never typed where it cannot be registered.
    FReferencia->setVisible(APermite);
    FBotaoRegistra->setVisible(APermite);
}
