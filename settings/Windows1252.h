#pragma once

#include <QByteArrayView>
#include <QString>

// Text in the Windows-1252 code page, the one-byte code page of the settings files that older
// installations wrote. Bytes without a character of their own (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// keep their value as a code point, as Windows itself reads them.
QString DecodeWindows1252(QByteArrayView bytes);
