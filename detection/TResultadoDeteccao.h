#pragma once

#include "TAjusteLinha.h"
#include "TAvaliacaoJanela.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What a detection found, or what it saw when it found nothing.
struct TResultadoDeteccao {
    enum class TEstado { Encontrada, NaoEncontrada, Erro, Cancelada };

    TEstado Estado = TEstado::NaoEncontrada;
    // The device or HOST:PORT as given.
    QString Alvo;
    bool Tcp = false;
    // A USB point-of-sale scale, told by its report descriptor.
    bool Usb = false;
    // The link setting of a serial scale.
    std::optional<TAjusteLinha> Ajuste;
    // How the scale's frames were read (the format's name, empty for bare numbers).
    TLeituraFormato Leitura;
    // The scale speaks only when asked.
    bool PorPedido = false;
    // Why the detection could not run.
    QString Erro;
    qint64 Milissegundos = 0;
    qsizetype AjustesTentados = 0;
    // The first bytes received under each setting that received any, for a person to judge.
    QList<QPair<QString, QByteArray>> Vistos;
    // The settings the device refused (a pseudo-terminal or an adapter that has no 7-bit or
    // parity mode), skipped.
    QStringList Recusados;

    bool Encontrada() const { return Estado == TEstado::Encontrada; }
};

// The result in plain words, one line each, in the operator's Spanish.
QStringList DescreveDeteccao(const TResultadoDeteccao &AResultado);
