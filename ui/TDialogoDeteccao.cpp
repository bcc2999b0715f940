#include "TDialogoDeteccao.h"

#include "TJanelaQuadros.h"
#include "TQuadrosRecentes.h"
#include "TValoresConfigSerial.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

TDialogoDeteccao::TDialogoDeteccao(QWidget *parent)
    : QDialog(parent)
    , FCancelar(new QPushButton(QStringLiteral("Cancelar"), this))
    , FAplicar(new QPushButton(QStringLiteral("Aplicar"), this))
    , FProgresso(new QProgressBar(this))
    , FTexto(new QLabel(this))
{
    setObjectName(QStringLiteral("dlgDeteccao"));
    setWindowTitle(QStringLiteral("Detectar la balanza"));
    FCancelar->setObjectName(QStringLiteral("btnCancelarDeteccao"));
    FAplicar->setObjectName(QStringLiteral("btnAplicarDeteccao"));
    FAplicar->setToolTip(QStringLiteral("Pone lo encontrado en los campos; se guarda al guardar"));
    FProgresso->setObjectName(QStringLiteral("pbDeteccao"));
    FProgresso->setRange(0, 100);
    FTexto->setObjectName(QStringLiteral("lblDeteccao"));
    FTexto->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FTexto->setMinimumWidth(420);
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    auto *verTramas = new QPushButton(QStringLiteral("Ver tramas"), this);
    verTramas->setObjectName(QStringLiteral("btnVerTramasDeteccao"));

    auto *botoes = new QHBoxLayout;
    botoes->addWidget(verTramas);
    botoes->addStretch();
    botoes->addWidget(FAplicar);
    botoes->addWidget(FCancelar);
    botoes->addWidget(cerrar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FProgresso);
    layout->addWidget(FTexto, 1);
    layout->addLayout(botoes);

    connect(FCancelar, &QPushButton::clicked, &FDetector, &TDetectorBalanca::Cancela);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::close);
    // Closing the window ends a detection that still runs: the device is let go at once.
    connect(this, &QDialog::finished, &FDetector, &TDetectorBalanca::Cancela);
    connect(&FDetector, &TDetectorBalanca::ProgressoMudou, FProgresso, &QProgressBar::setValue);
    connect(&FDetector, &TDetectorBalanca::Terminou, this, &TDialogoDeteccao::Terminou);
    connect(&FDetector, &TDetectorBalanca::QuadroVisto, this, &TDialogoDeteccao::RegistraQuadro);
    connect(verTramas, &QPushButton::clicked, this, &TDialogoDeteccao::MostraQuadros);
    connect(FAplicar, &QPushButton::clicked, this, [this] {
        emit Aceita(FResultado);
        close();
    });
}

void TDialogoDeteccao::Detecta(const QString &AAlvo)
{
    if (FDetector.Ativa())
        return;
    FCancelar->setEnabled(true);
    FAplicar->setEnabled(false);
    FProgresso->setValue(0);
    FQuadros.reset();
    FTexto->setText(QStringLiteral("Buscando la balanza en %1...").arg(AAlvo));
    show();
    raise();
    FDetector.Inicia(AAlvo, 30s);
}

void TDialogoDeteccao::Terminou(const TResultadoDeteccao &AResultado)
{
    FResultado = AResultado;
    FCancelar->setEnabled(false);
    FProgresso->setValue(100);
    FTexto->setText(DescreveDeteccao(AResultado).join(u'\n'));
    FAplicar->setEnabled(AResultado.Encontrada());
}

void TDialogoDeteccao::RegistraQuadro(const QByteArray &AQuadro, const QString &AFormato)
{
    if (!FQuadros || (!AFormato.isEmpty() && AFormato != FFormatoQuadros)) {
        FFormatoQuadros = AFormato;
        // Bare numbers are shown with the default pattern until a format reads the frames.
        TRegraDigitos regra;
        regra.ExpRegular = TValoresGerais().ExpRegular;
        FQuadros = std::make_shared<TQuadrosRecentes>(CriaFormatoBalanca(AFormato), regra);
    }
    FQuadros->Registra(AQuadro);
}

void TDialogoDeteccao::MostraQuadros()
{
    if (!FJanelaQuadros)
        FJanelaQuadros = new TJanelaQuadros(
            0, [this] { return FQuadros; }, this);
    FJanelaQuadros->show();
    FJanelaQuadros->raise();
}

QPushButton *NovoBotaoDetectar(QWidget *AFrame, std::function<QString()> AAlvo,
    std::function<void(const TResultadoDeteccao &)> AAceita)
{
    auto *botao = new QPushButton(QStringLiteral("Detectar"), AFrame);
    botao->setObjectName(QStringLiteral("btnDetectar"));
    botao->setToolTip(QStringLiteral("Busca la velocidad, la paridad y el formato de la balanza"));
    auto *dialogo = new TDialogoDeteccao(AFrame);
    QObject::connect(dialogo, &TDialogoDeteccao::Aceita, AFrame, std::move(AAceita));
    QObject::connect(botao, &QPushButton::clicked, dialogo,
        [dialogo, alvo = std::move(AAlvo)] { dialogo->Detecta(alvo().trimmed()); });
    return botao;
}
