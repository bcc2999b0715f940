#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The request sent to a scale, as the settings file and the settings page write it: plain
// characters and the escapes \r \n \t \\ and \xHH (exactly two hexadecimal digits).
struct TPedidoLido {
    QByteArray Bytes;
    // Empty when the text is valid; otherwise what is wrong and where, for the operator.
    QString Erro;

    bool Valido() const { return Erro.isEmpty(); }
};

// Turns the text into the bytes to send. A backslash followed by anything else, a "\x"
// without two hexadecimal digits, a backslash at the end and a character outside one byte
// (Latin-1) are errors.
TPedidoLido LeEscapesPedido(const QString &ATexto);

// The reverse, for showing bytes as received: \r \n \t and \\ for those bytes, \xHH for every
// other byte outside printable ASCII, the rest as it is. Reading the text back gives the bytes.
QString EscreveEscapes(QByteArrayView ABytes);
