#pragma once

#include <QString>

class QComboBox;

// A list whose stored text may be none of its items (a hand-written "31250" or "none"). Such a
// text chooses no item and stays the list's value, shown greyed in the empty list, so that a
// save writes it back unchanged until the operator chooses an item. The parse operations see
// no chosen item and apply their fallbacks.
void PoeTextoLista(QComboBox *ALista, const QString &ATexto);
// The chosen item's text, or the kept text when no item is chosen.
QString TextoLista(const QComboBox *ALista);
