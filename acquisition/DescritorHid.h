#pragma once

#include <QByteArrayView>

// The usage page of point-of-sale scales in the HID usage tables.
inline constexpr quint32 PaginaUsoBalancas = 0x8D;

// Whether a HID report descriptor (as the device gives it) declares the scale usage page in
// any of its Usage Page items. The items are walked by their prefixes, so a byte 0x8D inside
// another item's data is not taken for it; a descriptor cut short ends the walk.
bool DescritorDeBalanca(QByteArrayView ADescritor);
