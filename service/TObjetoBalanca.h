#pragma once

#include "TInstantaneoBalanca.h"

#include <QJsonObject>

// A scale as the faces for web applications and message brokers publish it:
// {"scale": n, "configured": bool, "weight": integer or null, "passedZero": bool,
//  "usesPassThroughZero": bool, "reply": the exact PSBn reply text, "state": "reading" ...,
//  "source": null, {"kind": "serial", "port": ...} or {"kind": "ethernet", "host": ...,
//  "port": n}, "stableAt": ISO 8601 UTC time of the stable step that gave the weight, null
//  when the weight is not one the scale gave (see TInstantaneoBalanca), "changedAt": time of
//  the last change of any kind or null, "seq": the number of the scale's latest change, one
//  more at each change}.
// A scale with a format of its own adds: "format" (its name, null for digit runs), "display"
// (the stable weight as the scale shows it), "weight" then the scale's signed decimal, "unit"
// (kg g lb oz t mg ct or null), "grossNet" (gross, net or null), "tare" (a number or null) and
// "live" (null, or the newest frame whatever its state: {"weight", "display", "motion", "range":
// ok, over, under or at (zero), "ready": false while the scale is not ready to weigh, as at
// power-up}). A scale without a source has no weight (null).
QJsonObject ObjetoBalanca(const TInstantaneoBalanca &AInstantaneo);

// One frame's reading as the faces publish it: {"weight", "display", "unit", "grossNet",
// "tare", "motion", "range", "ready"}, with the names and values of the scale object.
QJsonObject ObjetoLeitura(const TLeituraBalanca &ALeitura);
