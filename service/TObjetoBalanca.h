#pragma once

#include "TInstantaneoBalanca.h"

#include <QJsonObject>

// A scale as the faces for web applications and message brokers publish it:
// {"scale": n, "configured": bool, "weight": integer or null, "passedZero": bool,
//  "usesPassThroughZero": bool, "reply": the exact PSBn reply text, "state": "reading" ...,
//  "source": null, {"kind": "serial", "port": ...} or {"kind": "ethernet", "host": ...,
//  "port": n}, "stableAt": ISO 8601 UTC time of the last stable step or null, "seq": the
//  number of the scale's latest change, one more at each change}.
// A scale without a source has no weight (null).
QJsonObject ObjetoBalanca(const TInstantaneoBalanca &AInstantaneo);
