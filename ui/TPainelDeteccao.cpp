#include "TPainelDeteccao.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace std::chrono_literals;

TPainelDeteccao::TPainelDeteccao(std::function<QString()> AAlvo, QWidget *parent)
    : QWidget(parent)
    , FAlvo(std::move(AAlvo))
    , FDetectar(new QPushButton(QStringLiteral("Detectar"), this))
    , FCancelar(new QPushButton(QStringLiteral("Cancelar"), this))
    , FAplicar(new QPushButton(QStringLiteral("Aplicar"), this))
    , FProgresso(new QProgressBar(this))
    , FTexto(new QLabel(this))
{
    FDetectar->setObjectName(QStringLiteral("btnDetectar"));
    FDetectar->setToolTip(QStringLiteral("Busca la velocidad, el formato de trama y el formato de "
                                         "datos de la balanza"));
    FCancelar->setObjectName(QStringLiteral("btnCancelarDeteccao"));
    FAplicar->setObjectName(QStringLiteral("btnAplicarDeteccao"));
    FAplicar->setToolTip(QStringLiteral("Pone lo encontrado en los campos; se guarda al guardar"));
    FProgresso->setObjectName(QStringLiteral("pbDeteccao"));
    FTexto->setObjectName(QStringLiteral("lblDeteccao"));
    FTexto->setWordWrap(true);
    FTexto->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FProgresso->setRange(0, 100);
    FCancelar->setVisible(false);
    FAplicar->setVisible(false);
    FProgresso->setVisible(false);
    FTexto->setVisible(false);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FDetectar, 0, 0);
    layout->addWidget(FProgresso, 0, 1);
    layout->addWidget(FCancelar, 0, 2);
    layout->addWidget(FTexto, 1, 0, 1, 3);
    layout->addWidget(FAplicar, 2, 0);
    layout->setColumnStretch(1, 1);

    connect(FDetectar, &QPushButton::clicked, this, &TPainelDeteccao::Detecta);
    connect(FCancelar, &QPushButton::clicked, &FDetector, &TDetectorBalanca::Cancela);
    connect(&FDetector, &TDetectorBalanca::ProgressoMudou, FProgresso, &QProgressBar::setValue);
    connect(&FDetector, &TDetectorBalanca::Terminou, this, &TPainelDeteccao::Terminou);
    connect(FAplicar, &QPushButton::clicked, this, [this] {
        FAplicar->setVisible(false);
        emit Aceita(FResultado);
    });
}

void TPainelDeteccao::Detecta()
{
    const QString alvo = FAlvo().trimmed();
    FDetectar->setEnabled(false);
    FCancelar->setVisible(true);
    FAplicar->setVisible(false);
    FProgresso->setValue(0);
    FProgresso->setVisible(true);
    FTexto->setText(QStringLiteral("Buscando la balanza en %1...").arg(alvo));
    FTexto->setVisible(true);
    FDetector.Inicia(alvo, 30s);
}

void TPainelDeteccao::Terminou(const TResultadoDeteccao &AResultado)
{
    FResultado = AResultado;
    FDetectar->setEnabled(true);
    FCancelar->setVisible(false);
    FProgresso->setVisible(false);
    QStringList linhas = DescreveDeteccao(AResultado);
    for (QString &linha : linhas)
        linha = linha.trimmed();
    FTexto->setText(linhas.join(u'\n'));
    FAplicar->setVisible(AResultado.Encontrada());
}
