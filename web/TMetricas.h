#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>

class TServicoBalancas;

// Counts that the web face reads from the other faces and from itself for monitoring.
struct TContagemFaces {
    // Clients of the query protocol, and its commands handled by command.
    std::function<int()> ClientesProtocolo;
    std::function<QMap<QString, quint64>()> Comandos;
    // Open HTTP connections and stream clients of the web face.
    std::function<int()> ClientesHttp;
    std::function<int()> ClientesFluxo;
};

// The metrics in the Prometheus text format: per scale the stable weight, readings, stable
// steps, failures, reconnections and state; clients per face; commands by command.
QByteArray TextoMetricas(const TServicoBalancas &AServico, const TContagemFaces &AContagem);
