#include "TCampoExpRegular.h"

#include <QLineEdit>
#include <QRegularExpression>

void TCampoExpRegular::Aplica(QLineEdit *ACampo)
{
    new TCampoExpRegular(ACampo);
}

QString TCampoExpRegular::ErroDoPadrao(const QString &APadrao)
{
    const QRegularExpression padrao(APadrao, QRegularExpression::DotMatchesEverythingOption);
    if (padrao.isValid())
        return QString();
    return QStringLiteral("Expresión regular no válida: %1 (posición %2)")
        .arg(padrao.errorString())
        .arg(padrao.patternErrorOffset() + 1);
}

TCampoExpRegular::TCampoExpRegular(QLineEdit *ACampo)
    : QObject(ACampo)
    , FCampo(ACampo)
    , FCoresValido(ACampo->palette())
    , FDicaValido(ACampo->toolTip())
{
    connect(ACampo, &QLineEdit::textChanged, this, &TCampoExpRegular::Mostra);
    Mostra(ACampo->text());
}

void TCampoExpRegular::Mostra(const QString &APadrao)
{
    const QString erro = ErroDoPadrao(APadrao);
    if (erro.isEmpty()) {
        FCampo->setPalette(FCoresValido);
        FCampo->setToolTip(FDicaValido);
        return;
    }
    QPalette cores = FCoresValido;
    cores.setColor(QPalette::Base, QColor(255, 210, 210));
    cores.setColor(QPalette::Text, QColor(140, 0, 0));
    FCampo->setPalette(cores);
    FCampo->setToolTip(erro);
}
