#pragma once

#include <QString>

class QComboBox;
class QLineEdit;

// A scale's format list and request field on the settings page.
namespace TCamposFormatoBalanca
{

// Fills the list with the formats (the setting value as each item's data) and gives the
// request field the one-line rule and a check of its escapes as it is typed: a bad escape
// turns the text red and the field's tooltip says what is wrong.
void Prepara(QComboBox *AFormato, QLineEdit *APedido);

// Chooses the item of the stored value; a value that no item has (a format of a newer
// version) gets an item of its own, so that a save writes it back.
void MostraFormato(QComboBox *AFormato, const QString &AValor);
QString ValorFormato(const QComboBox *AFormato);

// What is wrong with the request's escapes, for a message; empty when nothing is.
QString ErroPedido(const QLineEdit *APedido, int ABalanca);

} // namespace TCamposFormatoBalanca
