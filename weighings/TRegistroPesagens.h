#pragma once

#include "TBancoPesagens.h"
#include "TPesagem.h"

#include <QObject>
#include <QString>
#include <memory>

class TServicoBalancas;
class TStatusSink;
struct TValoresRegistro;

// The database file that [REGISTRO] names, a relative path taken from the directory of
// ConfigSerial.ini.
QString ArquivoPesagens(const TValoresRegistro &AValores);

// The answer to a registration: 201 with the record, 409 with the rule that refused it (a code
// and words), or 503 when the database cannot take it (with the reason).
struct TResultadoRegistro {
    int Status = 201;
    TPesagem Pesagem;
    QString Codigo;
    QString Erro;
};

// Registered weighings: the database named by [REGISTRO] (beside ConfigSerial.ini unless a
// path says otherwise), opened at each settings load, the registration rules, and the settings
// counter, which grows at each load that finds the weight-affecting settings changed. A
// database that cannot be opened or written refuses registrations and writes one status line
// per new reason; the scale service and the faces go on. Main thread only.
class TRegistroPesagens : public QObject
{
    Q_OBJECT

public:
    // AServico and ASaida must outlive it.
    TRegistroPesagens(TServicoBalancas &AServico, TStatusSink &ASaida, QObject *parent = nullptr);
    ~TRegistroPesagens() override;

    // Registers the stable weight of scale ABalanca (1 or 2) for the client at ACliente.
    TResultadoRegistro Registra(int ABalanca, const QString &AReferencia, const QString &ACliente);
    // The open database, tried again when it is not open; null when the record is off or the
    // file cannot be opened, with the reason in Problema.
    TBancoPesagens *Banco();
    const QString &Problema() const { return FProblema; }
    qint64 ContadorConfiguracao() const { return FContador; }

signals:
    // Each registration stored, once.
    void Registrou(const TPesagem &APesagem);

private:
    void Atualiza();
    void Abre();
    void AtualizaContador();
    void Linha(const QString &ATexto);
    void Relata(const QString &ATexto);

    TServicoBalancas &FServico;
    TStatusSink &FSaida;
    std::unique_ptr<TBancoPesagens> FBanco;
    QString FProblema;
    // The last fault written as a status line, so that each fault is written once.
    QString FUltimaFalha;
    qint64 FContador = 0;
};
