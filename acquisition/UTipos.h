#pragma once

// The scale acquisition types in one include.
#include "TConfiguracaoOrigemSocket.h"
#include "TConfiguracaoSerial.h"
#include "TLeSerial.h"
#include "TPesoEstavel.h"
