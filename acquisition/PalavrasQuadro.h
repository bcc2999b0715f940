#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Small helpers the text formats share to take a frame apart.

// The words of a frame, split at blanks.
QList<QByteArrayView> PalavrasQuadro(QByteArrayView quadro);
// The fields of a frame between separators, kept as they are.
QList<QByteArrayView> CamposQuadro(QByteArrayView quadro, char separador);
// A frame without the blanks and line ends around it.
QByteArrayView SemBrancosQuadro(QByteArrayView quadro);

// The field without its unit letters at the end.
QByteArrayView SemUnidade(QByteArrayView texto);
// Whether the field (blanks left out) is a run of one character: the bars of a display.
bool SoCaracter(QByteArrayView texto, char c);

// The text formats use 7-bit characters. A line of 7 data bits and parity read as 8 bits
// brings the parity in bit 7: it is left out before a byte is looked at.
char SemParidade(char c);
QByteArray SemParidade(QByteArrayView quadro);
// Whether any byte of the frame came with bit 7 set.
bool TemBitParidade(QByteArrayView quadro);
