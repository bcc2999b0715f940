#include "TListaTextoGuardado.h"

#include <QComboBox>

// The kept text lives in the list's placeholder, which the list shows only while no item is
// chosen: what the operator sees is what a save writes.
void PoeTextoLista(QComboBox *ALista, const QString &ATexto)
{
    const int item = ALista->findText(ATexto, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ALista->setPlaceholderText(item < 0 ? ATexto : QString());
    ALista->setCurrentIndex(item);
}

QString TextoLista(const QComboBox *ALista)
{
    return ALista->currentIndex() < 0 ? ALista->placeholderText() : ALista->currentText();
}
