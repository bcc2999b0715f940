#include "TIdentidade.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

QString VersaoPrograma()
{
    return QStringLiteral(KV_VERSION);
}

QByteArray ResumoExecutavel()
{
    static const QByteArray resumo = [] {
        QFile arquivo(QCoreApplication::applicationFilePath());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!arquivo.open(QIODevice::ReadOnly) || !hash.addData(&arquivo))
            return QByteArray();
        return hash.result().toHex();
    }();
    return resumo;
}
