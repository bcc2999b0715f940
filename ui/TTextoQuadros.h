#pragma once

#include "TQuadrosRecentes.h"

#include <QString>

// How the frame view writes a recorded frame for the operator.
namespace TTextoQuadros
{

// What the frame says, in the status log's Spanish: "12.50 kg · bruto · estable", "Tomado:
// 001250", or why it gave no weight ("Descartada: suma de control inválida"). ADigitos: the
// scale reads digit runs.
QString Decodificacao(const TQuadroRecente &AQuadro, bool ADigitos);

// The frame's bytes escaped (\r \n \t \\ \xHH) as HTML, the parts that become the weight marked
// with the highlight's background.
QString BytesHtml(const TQuadroRecente &AQuadro);

// The highlight's background colour.
inline constexpr const char *CorDestaque = "#ffd54f";

} // namespace TTextoQuadros
