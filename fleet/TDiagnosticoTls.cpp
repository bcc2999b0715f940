#include "TDiagnosticoTls.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <utility>

namespace
{

constexpr int LimiteDiagnosticoMs = 5000;

bool ErroDeConfianca(QSslError::SslError AErro)
{
    switch (AErro) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
    case QSslError::CertificateSignatureFailed:
        return true;
    default:
        return false;
    }
}

} // namespace

TDiagnosticoTls::TDiagnosticoTls(
    const QString &AServidor, int APorta, const QString &ACAArquivo, QObject *parent)
    : QObject(parent)
    , FServidor(AServidor)
    , FSocket(new QSslSocket(this))
{
    QSslConfiguration configuracao = QSslConfiguration::defaultConfiguration();
    configuracao.setCaCertificates(QSslCertificate::fromPath(ACAArquivo));
    configuracao.setPeerVerifyMode(QSslSocket::VerifyPeer);
    FSocket->setSslConfiguration(configuracao);
    FSocket->setPeerVerifyName(AServidor);
    connect(FSocket, &QSslSocket::sslErrors, this,
        [this](const QList<QSslError> &AErros) { FErros = AErros; });
    // The handshake succeeds here: the cause lies elsewhere (the library's own checks).
    connect(FSocket, &QSslSocket::encrypted, this, [this] { Conclui(MotivoTlsDesconhecido); });
    connect(FSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (!FErros.isEmpty())
            Conclui(MotivoDosErros());
        else if (e == QAbstractSocket::SslHandshakeFailedError)
            Conclui(QStringLiteral("error de protocolo TLS"));
        else
            Conclui(MotivoTlsDesconhecido);
    });
    QTimer::singleShot(LimiteDiagnosticoMs, this, [this] { Conclui(MotivoTlsDesconhecido); });
    FSocket->connectToHostEncrypted(AServidor, quint16(APorta));
}

void TDiagnosticoTls::Conclui(const QString &AMotivo)
{
    if (std::exchange(FConcluido, true))
        return;
    FSocket->abort();
    emit Concluido(AMotivo);
}

// A certificate that no trusted CA signed says more than a name that does not match it.
QString TDiagnosticoTls::MotivoDosErros() const
{
    for (const QSslError &erro : FErros) {
        if (ErroDeConfianca(erro.error()))
            return QStringLiteral("certificado del broker no confiable (no firmado por la CA de "
                                  "CAArquivo)");
    }
    for (const QSslError &erro : FErros) {
        if (erro.error() == QSslError::HostNameMismatch)
            return QStringLiteral("el certificado del broker no corresponde al nombre ")
                + FServidor;
        if (erro.error() == QSslError::CertificateExpired
            || erro.error() == QSslError::CertificateNotYetValid)
            return QStringLiteral("certificado del broker vencido o aún no válido");
    }
    return QStringLiteral("error de TLS: ") + FErros.constFirst().errorString();
}
