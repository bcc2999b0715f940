#include "TCamposFormatoBalanca.h"

#include "EscapesPedido.h"
#include "TCampoUmaLinha.h"
#include "TFormatoBalanca.h"

#include <QComboBox>
#include <QLineEdit>

namespace
{

QString Legenda(const QString &AFormato)
{
    if (AFormato.isEmpty())
        return QStringLiteral("Dígitos");
    if (AFormato == u"toledo")
        return QStringLiteral("Toledo continuo");
    if (AFormato == u"sics")
        return QStringLiteral("SICS");
    if (AFormato == u"sma")
        return QStringLiteral("SMA");
    if (AFormato == u"nci")
        return QStringLiteral("NCI");
    if (AFormato == u"ascii")
        return QStringLiteral("ASCII (ST,GS,...)");
    return AFormato;
}

void MarcaPedido(QLineEdit *APedido)
{
    const TPedidoLido pedido = LeEscapesPedido(APedido->text());
    APedido->setStyleSheet(pedido.Valido() ? QString() : QStringLiteral("color: red"));
    APedido->setToolTip(pedido.Valido()
            ? QStringLiteral("Vacío: el pedido propio del formato. Escapes: \\r \\n \\t \\\\ \\xHH")
            : pedido.Erro);
}

} // namespace

void TCamposFormatoBalanca::Prepara(QComboBox *AFormato, QLineEdit *APedido)
{
    for (const QString &formato : NomesFormatosBalanca())
        AFormato->addItem(Legenda(formato), formato);
    TCampoUmaLinha::Aplica(APedido);
    QObject::connect(
        APedido, &QLineEdit::textChanged, APedido, [APedido] { MarcaPedido(APedido); });
    MarcaPedido(APedido);
}

void TCamposFormatoBalanca::MostraFormato(QComboBox *AFormato, const QString &AValor)
{
    int item = AFormato->findData(AValor);
    if (item < 0) {
        AFormato->addItem(Legenda(AValor), AValor);
        item = AFormato->count() - 1;
    }
    AFormato->setCurrentIndex(item);
}

QString TCamposFormatoBalanca::ValorFormato(const QComboBox *AFormato)
{
    return AFormato->currentData().toString();
}

QString TCamposFormatoBalanca::ErroPedido(const QLineEdit *APedido, int ABalanca)
{
    const TPedidoLido pedido = LeEscapesPedido(APedido->text());
    if (pedido.Valido())
        return {};
    return QStringLiteral("Pedido de la Bascula %1: %2").arg(ABalanca).arg(pedido.Erro);
}
