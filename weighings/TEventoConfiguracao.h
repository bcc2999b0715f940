#pragma once

#include "TPesagem.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

// One change of a setting that affects weights, kept as a record of the same hash chain as the
// weighings (its sequence numbers are shared with them): the key ("GERAL/ExpRegular"), its
// value before (null when it was not known) and after, where the change came from ("window",
// "file" for a file changed between starts, "detection" for --detect --write) and the settings
// counter after it.
struct TEventoConfiguracao {
    qint64 Seq = 0;
    QDateTime Momento;
    QString Chave;
    QString Anterior;
    QString Novo;
    QString Origem;
    qint64 ContadorConfiguracao = 0;
    QByteArray Hash;
    QByteArray Assinatura;
    TConferencia Conferencia = TConferencia::Confere;
};

// ["settings", seq, time, key, old, new, origin, settingsCounter] as compact JSON: the first
// element keeps it apart from any weighing's text.
QByteArray TextoCanonicoEvento(const TEventoConfiguracao &AEvento);

// {"seq", "time", "key", "old", "new", "origin", "settingsCounter", "hash", "signature",
//  "verified", "reason"}.
QJsonObject ObjetoEvento(const TEventoConfiguracao &AEvento);
