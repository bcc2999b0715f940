#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

// Cuts the bytes of a scale link into whole frames. Feed it the chunks as they arrive, split
// anywhere; it returns the frames each chunk completed. What it holds between chunks is bounded:
// a frame longer than the format allows is dropped and counted, never kept growing. Each kind of
// cutter says what one byte does to the frame it holds.
class TCortadorQuadros
{
public:
    virtual ~TCortadorQuadros() = default;

    QList<QByteArray> Adiciona(QByteArrayView bytes);
    // Bytes held while a frame is incomplete.
    qsizetype Retidos() const { return fQuadro.size(); }
    // Frames dropped for being too long since the cutter was made.
    qsizetype Descartados() const { return fDescartados; }

protected:
    // Takes the next byte; a frame it completes is appended to quadros.
    virtual void Byte(char c, QList<QByteArray> &quadros) = 0;
    void ContaDescarte() { ++fDescartados; }

    // The frame being collected.
    QByteArray fQuadro;

private:
    qsizetype fDescartados = 0;
};

// Frames between an optional start byte and one of a set of end bytes (both left out of the
// frame). Without a start byte, a frame runs from the end of the previous one; empty frames are
// skipped. With one, bytes before it are skipped, and with reiniciaNoInicio a start byte inside a
// frame begins a new frame (the cut one is dropped and counted). Start and end bytes are found
// with bit 7 left out (parity on a 7-bit line read as 8 bits); the frame keeps the bytes as
// received.
class TCortadorDelimitado : public TCortadorQuadros
{
public:
    struct TDelimitadores {
        std::optional<char> Inicio;
        QByteArray Fins;
        qsizetype Maximo = 0;
        bool ReiniciaNoInicio = false;
    };

    explicit TCortadorDelimitado(TDelimitadores delimitadores);

protected:
    void Byte(char c, QList<QByteArray> &quadros) override;

private:
    TDelimitadores fDelimitadores;
    bool fNoQuadro = false;
    // After a frame too long, bytes are skipped up to the next end byte.
    bool fDescartando = false;
};
