/*
 * Builds the settings file's path and its section and key names per scale, and tells whether an
 * existing settings file cannot be used, returning a reason or nothing.
 */
#include "ConfigSerialIni.h"

#include "TIniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The path follows the process's current directory, not the program's location.
QString ConfigSerialFileName()
{
    return QDir::currentPath() + QStringLiteral("/ConfigSerial.ini");
}

QString ConfigSerialIni::ChaveBalanca(const QString &AChave, int ABalanca)
{
    return AChave + QString::number(ABalanca);
}

QString ConfigSerialIni::SecaoSerial(int ABalanca)
{
    return QStringLiteral("frameConfiguracaoSerialBL%1").arg(ABalanca);
}

QString ConfigSerialIni::SecaoEthernet(int ABalanca)
{
    return QStringLiteral("frameConfiguracaoSocketBl%1").arg(ABalanca);
}

QString ConfigSerialIni::SecaoUsb(int ABalanca)
{
    return SectionUsbBL + QString::number(ABalanca);
}

std::optional<QString> ProblemaArquivoConfigSerial(const QString &fileName)
{
    using namespace ConfigSerialIni;
    const QFileInfo info(fileName);
    // A missing or empty file is not a problem.
    if (!info.exists() || (info.isFile() && info.size() == 0))
        return std::nullopt;
    if (info.isDir())
        return QStringLiteral("es una carpeta");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const TIniDocument document = TIniDocument::Load(fileName);
    // Only the serial and Ethernet sections of scales 1 and 2 are looked for; any one known
    // section is enough.
    for (const QString &section : { SectionGeral, SecaoSerial(1), SecaoSerial(2), SecaoEthernet(1),
             SecaoEthernet(2), SectionHttp, SectionMqtt }) {
        if (document.HasSection(section))
            return std::nullopt;
    }
    return QStringLiteral("no contiene ninguna sección conocida");
}
