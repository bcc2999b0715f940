// Reads every key of ConfigSerial.ini from a file whose bytes are the input, then writes one
// key and checks that only that key changed.
#include "ConfigSerialIni.h"
#include "FuzzCheck.h"
#include "IniValueForms.h"
#include "TIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace
{

using namespace ConfigSerialIni;

using TKeyList = QList<std::pair<QString, QString>>;

const TKeyList &AllKeys()
{
    static const TKeyList keys = [] {
        TKeyList list;
        for (const QString &key : { KeyInicializar, KeyPortaHost, KeyExpRegular, KeyTempoLeituraCom,
                 KeyNBalanca, KeyVisualizarLeituras, KeyUtilizaTolerancia, KeyPassaZero,
                 ChaveBalanca(KeyTipoLeituraOrigem_BL, 1), ChaveBalanca(KeyTipoLeituraOrigem_BL, 2),
                 ChaveBalanca(KeyPosicaoInicial_BL, 1), ChaveBalanca(KeyTamanhoString_BL, 1),
                 ChaveBalanca(KeyPosicaoInicial_BL, 2), ChaveBalanca(KeyTamanhoString_BL, 2) })
            list.append({ SectionGeral, key });
        for (const QString &section : { SecaoSerial(1), SecaoSerial(2) }) {
            for (const QString &key : { KeyPort, KeyBaudRate, KeyDataBits, KeyStopBits, KeyParity,
                     KeyFlowControl, KeyStartString, KeyStopString })
                list.append({ section, key });
        }
        for (const QString &section : { SecaoEthernet(1), SecaoEthernet(2) }) {
            list.append({ section, KeyIpOrigem });
            list.append({ section, KeyPortaOrigem });
        }
        return list;
    }();
    return keys;
}

QStringList ReadAll(const TIniFile &ini)
{
    // Marks a missing key; no value read from a file can hold a lone surrogate.
    const QString missing(QChar(0xD800));
    QStringList values;
    for (const auto &[section, key] : AllKeys()) {
        const QString value = ini.ReadString(section, key, missing);
        FuzzCheck(value.size() <= 2047, "value longer than 2047 characters");
        values << value;
        // The number forms read the same value; converting it here saves a file load each.
        IniTextToInteger(value);
        IniTextToFloat(value);
    }
    return values;
}

QString FileName()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("ConfigSerial.ini"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString fileName = FileName();
    {
        QFile file(fileName);
        FuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write input");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TIniFile ini(fileName);
    QStringList before = ReadAll(ini);

    // A write touches only its own key: every other key reads as before.
    const qsizetype written = qsizetype(size % size_t(AllKeys().size()));
    const auto &[section, key] = AllKeys().at(written);
    ini.WriteString(section, key, QStringLiteral("4242"));
    const QStringList after = ReadAll(ini);
    before[written] = QStringLiteral("4242");
    for (qsizetype i = 0; i < before.size(); ++i)
        FuzzCheck(before.at(i) == after.at(i), "a write changed another key",
            AllKeys().at(i).first + QLatin1Char('/') + AllKeys().at(i).second);
    return 0;
}
