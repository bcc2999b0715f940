#include "TframeConfiguracaoSocket.h"

#include "ConfigSerialIni.h"
#include "MessageBox.h"
#include "TOrigensBalanca.h"
#include "TPortaValidator.h"
#include "ui_TframeConfiguracaoSocket.h"

#include <QRegularExpressionValidator>

namespace
{

// A dotted IPv4 address whose four numbers lie between 0 and 255, leading zeros allowed.
const QString NumeroIp = QStringLiteral("(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)");
const QString PadraoIp = NumeroIp + QStringLiteral("\\.") + NumeroIp + QStringLiteral("\\.")
    + NumeroIp + QStringLiteral("\\.") + NumeroIp;

} // namespace

TframeConfiguracaoSocket::TframeConfiguracaoSocket(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TframeConfiguracaoSocket>())
{
    ui->setupUi(this);
    // Text that matches the pattern, or can still grow into a match, is accepted while typing.
    ui->maskIP->setValidator(
        new QRegularExpressionValidator(QRegularExpression(PadraoIp), ui->maskIP));
    ui->maskPorta->setValidator(new TPortaValidator(ui->maskPorta));
    ui->maskPorta->setText(QString(TPortaValidator::Positions, u' '));

    MessageBoxFunction = [this](const QString &text, const QString &caption) {
        ShowMessageBox(this, text, caption, QMessageBox::Critical);
    };
}

TframeConfiguracaoSocket::~TframeConfiguracaoSocket() = default;

std::shared_ptr<TConfiguracaoOrigemSocket> TframeConfiguracaoSocket::Carregar(
    const QString &ABalanca)
{
    MostraValores(LeSecaoEthernet(ConfigSerialFileName(), ABalanca, Valores()));
    return ConstroiOrigem();
}

// Builds the source from the fields; a port that does not convert shows the configuration
// message and the source is returned with port 0.
std::shared_ptr<TConfiguracaoOrigemSocket> TframeConfiguracaoSocket::ConstroiOrigem()
{
    bool valida = false;
    auto origem = ConstroiOrigemEthernet(Valores(), valida);
    if (!valida)
        MessageBoxFunction(QStringLiteral("Asegúrese de que el IP del bascula está configurado"),
            QStringLiteral("Error de configuración"));
    return origem;
}

void TframeConfiguracaoSocket::Gravar()
{
    GravaSecaoEthernet(ConfigSerialFileName(), objectName(), Valores());
}

TValoresEthernet TframeConfiguracaoSocket::Valores() const
{
    return { ui->maskIP->text(), ui->maskPorta->text() };
}

void TframeConfiguracaoSocket::MostraValores(const TValoresEthernet &AValores)
{
    ui->maskIP->setText(AValores.IpOrigem);
    ui->maskPorta->setText(AValores.PortaOrigem);
}

void TframeConfiguracaoSocket::RefreshComponents(bool AValor)
{
    ui->maskIP->setEnabled(AValor);
    ui->maskPorta->setEnabled(AValor);
}

void TframeConfiguracaoSocket::SetPortLabel(const QString &text)
{
    ui->Label2->setText(text);
}
