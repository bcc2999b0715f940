#pragma once

#include <QObject>
#include <QPalette>
#include <QString>

class QLineEdit;

// Shows on the weight pattern field, while the operator types, whether the text compiles as
// the stabiliser compiles it: an invalid pattern turns the field red and its tooltip names the
// error and where it is. It only shows: the pattern is saved as typed.
class TCampoExpRegular : public QObject
{
    Q_OBJECT
public:
    // Gives the field this display; the field owns it.
    static void Aplica(QLineEdit *ACampo);
    // Why a pattern does not compile, with the place of the error; empty for a valid pattern.
    static QString ErroDoPadrao(const QString &APadrao);

private:
    explicit TCampoExpRegular(QLineEdit *ACampo);
    void Mostra(const QString &APadrao);

    QLineEdit *FCampo;
    QPalette FCoresValido;
    QString FDicaValido;
};
