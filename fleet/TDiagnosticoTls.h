#pragma once

#include <QList>
#include <QObject>
#include <QSslError>

class QSslSocket;

// After a TLS failure of the broker link, finds out why: a TLS handshake of its own with the
// same broker, CA file and host name, whose outcome names the cause (certificate not trusted,
// name mismatch, expired certificate, protocol error). Gives up after a few seconds.
class TDiagnosticoTls : public QObject
{
    Q_OBJECT

public:
    TDiagnosticoTls(
        const QString &AServidor, int APorta, const QString &ACAArquivo, QObject *parent = nullptr);

signals:
    // The cause in the status log's words; emitted once.
    void Concluido(const QString &AMotivo);

private:
    void Conclui(const QString &AMotivo);
    QString MotivoDosErros() const;

    QString FServidor;
    QSslSocket *FSocket;
    QList<QSslError> FErros;
    bool FConcluido = false;
};

// The reason of a TLS failure whose cause is not known.
inline const QString MotivoTlsDesconhecido = QStringLiteral("error de TLS");
