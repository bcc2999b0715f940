#pragma once

#include "TBilhete.h"
#include "TPesagem.h"

#include <QList>
#include <QString>
#include <optional>

// What a printed ticket is made of: the record asked for, its two-pass ticket when it is a
// pass of one, and the program's identity. ImpressaoChave is the fingerprint of the key that
// signs the records; empty, the ticket shows it as not given.
struct TDadosBilhete {
    TPesagem Pesagem;
    std::optional<TBilhete> Par;
    QString Versao;
    QString ResumoExecutavel;
    QString ImpressaoChave;
};

// One line of a ticket: a label and its value, never blank.
struct TLinhaBilhete {
    QString Rotulo;
    QString Valor;
};

// A ticket's text, the same on paper of every size: a title, the warning of records that fail
// their check (empty when every one holds), and the lines.
struct TConteudoBilhete {
    QString Titulo;
    QString Aviso;
    QList<TLinhaBilhete> Linhas;
};

// What stands in a box that has nothing to show, and in the second pass not yet weighed.
inline const QString SemValor = QStringLiteral("—");
inline const QString NaoPesado = QStringLiteral("NO PESADO");

TConteudoBilhete ConteudoBilhete(const TDadosBilhete &ADados);
