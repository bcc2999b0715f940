#include "TframeConfiguracaoSocket.h"

#include "ConfigSerialIni.h"
#include "Errors.h"
#include "MessageBox.h"
#include "TIniFile.h"
#include "TPortaValidator.h"
#include "TRegraDigitacao.h"
#include "ui_TframeConfiguracaoSocket.h"

#include <QRegularExpressionValidator>

namespace
{

// A dotted IPv4 address whose four numbers lie between 0 and 255, leading zeros allowed.
const QString NumeroIp = QStringLiteral("(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)");
const QString PadraoIp = NumeroIp + QStringLiteral("\\.") + NumeroIp + QStringLiteral("\\.")
    + NumeroIp + QStringLiteral("\\.") + NumeroIp;

// Highest TCP port number.
constexpr uint PortaMaxima = 65535;

// The port field's number: digits with blanks around them, at most PortaMaxima. Anything
// else does not convert, so a stored number out of range never reaches another port cut to
// 16 bits, nor port 0 without a word.
int PortaDoCampo(const QString &texto)
{
    const QString digitos = texto.trimmed();
    const bool soDigitos = !digitos.isEmpty()
        && std::all_of(
            digitos.cbegin(), digitos.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool cabe = false;
    const uint porta = soDigitos ? digitos.toUInt(&cabe) : 0;
    if (!cabe || porta > PortaMaxima)
        throw EConvertError(QStringLiteral("'%1' is not a valid port number").arg(texto));
    return int(porta);
}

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
}

TframeConfiguracaoSocket::~TframeConfiguracaoSocket() = default;

std::shared_ptr<TConfiguracaoOrigemSocket> TframeConfiguracaoSocket::Carregar(
    const QString &ABalanca)
{
    using namespace ConfigSerialIni;
    const TIniFile ini(ConfigSerialFileName());
    PoeTextoCarregado(ui->maskIP, ini.ReadString(ABalanca, KeyIpOrigem, ui->maskIP->text()));
    PoeTextoCarregado(ui->maskPorta, ini.ReadString(ABalanca, KeyPortaOrigem, TextoPorta()));
    return ConstroiOrigem();
}

// Builds the source as far as the fields allow; a failing step shows the configuration
// message and the source is returned as it stands.
std::shared_ptr<TConfiguracaoOrigemSocket> TframeConfiguracaoSocket::ConstroiOrigem()
{
    std::shared_ptr<TConfiguracaoOrigemSocket> origem;
    try {
        origem = std::make_shared<TConfiguracaoOrigemSocket>();
        origem->SetClientType(TConfiguracaoOrigemSocket::ctBlocking);
        origem->SetHost(ui->maskIP->text());
        origem->SetAddress(ui->maskIP->text());
        origem->SetPort(PortaDoCampo(TextoPorta()));
    } catch (const std::exception &) {
        MessageBoxFunction(QStringLiteral("Asegúrese de que el IP del bascula está configurado"),
            QStringLiteral("Error de configuración"));
    }
    return origem;
}

void TframeConfiguracaoSocket::Gravar()
{
    using namespace ConfigSerialIni;
    const QString secao = objectName();
    TIniFile ini(ConfigSerialFileName());
    ini.WriteString(secao, KeyIpOrigem, ui->maskIP->text());
    ini.WriteString(secao, KeyPortaOrigem, TextoPorta());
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
