#pragma once

#include <QtGlobal>

// Limits of the web face's connections.
struct TLimitesWeb {
    // HTTP connections and stream clients together. At the limit the connection that has
    // waited longest for a request makes room, or the new one is answered 503.
    int MaxConexoes = 2048;
    // One peer address holds at most this part of MaxConexoes (a quarter).
    int DivisorPorEndereco = 4;
    // An HTTP connection without a complete request for this long is closed.
    int TempoOciosoMs = 30000;
    // A stream client whose unsent bytes (messages, pongs, close frames) pass this is dropped.
    qint64 FilaMaximaFluxo = qint64 { 1024 } * 1024;
    // Every stream client gets a heartbeat message and a ping this often.
    int IntervaloBatimentoMs = 5000;
    // A stream client that has answered no ping for this long is closed.
    int PrazoPingMs = 30000;

    int MaxPorEndereco() const { return qMax(1, MaxConexoes / qMax(1, DivisorPorEndereco)); }

    // The limits for a process that may hold AArquivos open files: room is kept for the
    // scales, the log files, the broker link and connections being closed, and half of the
    // rest for the query protocol, so that a full web face never starves the other faces.
    static TLimitesWeb ParaLimiteDeArquivos(quint64 AArquivos);
};
