#include "TframeConfiguracaoSocket.h"

#include "ConfigSerialIni.h"
#include "MessageBox.h"
#include "TDialogoDeteccao.h"
#include "TOrigensBalanca.h"
#include "TPortaValidator.h"
#include "TRegraDigitacao.h"
#include "ui_TframeConfiguracaoSocket.h"

#include <QPushButton>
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
    // Text that matches the pattern, or can still grow into a match, is accepted while typing,
    // whatever text a load put into the field.
    ui->maskIP->setValidator(new TRegraDigitacao(
        new QRegularExpressionValidator(QRegularExpression(PadraoIp)), ui->maskIP));
    ui->maskPorta->setValidator(new TRegraDigitacao(new TPortaValidator, ui->maskPorta));
    ui->maskPorta->setText(QString(TPortaValidator::Positions, u' '));

    MessageBoxFunction = [this](const QString &text, const QString &caption) {
        ShowMessageBox(this, text, caption, QMessageBox::Critical);
    };
    // The button sits beside the short port field; the address field spans both columns.
    ui->layoutConfiguracaoSocket->removeWidget(ui->maskIP);
    ui->layoutConfiguracaoSocket->addWidget(ui->maskIP, 0, 1, 1, 2);
    ui->layoutConfiguracaoSocket->addWidget(
        NovoBotaoDetectar(
            this, [this] { return ui->maskIP->text().trimmed() + u':' + TextoPorta().trimmed(); },
            [this](const TResultadoDeteccao &r) { emit DeteccaoAceita(r); }),
        1, 2);
}

TframeConfiguracaoSocket::~TframeConfiguracaoSocket() = default;

std::shared_ptr<TConfiguracaoOrigemSocket> TframeConfiguracaoSocket::Carregar(
    const QString &ABalanca)
{
    CarregaConfiguracao(ABalanca);
    return ConstroiOrigem();
}

void TframeConfiguracaoSocket::CarregaConfiguracao(const QString &ABalanca)
{
    MostraValores(LeSecaoEthernet(ConfigSerialFileName(), ABalanca, Valores()));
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
    return { ui->maskIP->text(), TextoPorta() };
}

void TframeConfiguracaoSocket::MostraValores(const TValoresEthernet &AValores)
{
    PoeTextoCarregado(ui->maskIP, AValores.IpOrigem);
    PoeTextoCarregado(ui->maskPorta, AValores.PortaOrigem);
}

// A stored text is shown as it stands, even where it breaks the field's rule; the rule still
// holds for what the operator types into it afterwards.
void TframeConfiguracaoSocket::PoeTextoCarregado(QLineEdit *ACampo, const QString &ATexto)
{
    static_cast<const TRegraDigitacao *>(ACampo->validator())->AceitaTexto(ATexto);
    ACampo->setText(ATexto);
}

// The port field shows an empty position as "_"; its text keeps a blank there.
QString TframeConfiguracaoSocket::TextoPorta() const
{
    return TPortaValidator::TextoGuardado(ui->maskPorta->text());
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
