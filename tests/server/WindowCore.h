#pragma once

#include "TConfiguracoesDoArquivo.h"
#include "TNucleoServidor.h"
#include "TPostoOperador.h"

#include <QStringList>

// The core a window shows, built as the program builds it: while no window holds the
// operator's place, lines are recorded apart and the settings come from the file.
struct WindowCore {
    struct : TSaidaServico {
        void AdicionaLinha(const QString &line) override { Lines << line; }
        void MostraMensagem(const QString &, const QString &, TIconeMensagem) override { }
        QStringList Lines;
    } NoWindow;
    TConfiguracoesDoArquivo File;
    TPostoOperador Seat { NoWindow, File };
    TNucleoServidor Core { Seat, Seat };
};
