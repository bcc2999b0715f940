#include "TIniDocument.h"

#include "Errors.h"
#include "FileOwner.h"
#include "Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace
{

// Longest value text handed out, as with a 2048-character read buffer.
constexpr qsizetype MaxValueLength = 2047;

const QByteArray Utf8Bom("\xEF\xBB\xBF");

const QByteArray Utf16LeBom("\xFF\xFE");
const QByteArray Utf16BeBom("\xFE\xFF");

// One line of a byte file: UTF-8 where the line is valid UTF-8, otherwise Windows-1252, the
// code page of the files that older installations wrote. Deciding line by line keeps a file
// that mixes both readable everywhere.
QString DecodeLine(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    return utf8.hasError() ? DecodeWindows1252(bytes) : text;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<QString> SectionName(const QString &line)
{
    const QString text = line.trimmed();
    if (!text.startsWith(u'['))
        return std::nullopt;
    qsizetype close = text.indexOf(u']');
    if (close < 0)
        close = text.size();
    return text.mid(1, close - 1).trimmed();
}

bool IsKeyLine(const QString &line, const QString &key)
{
    const QString text = line.trimmed();
    if (text.startsWith(u';'))
        return false;
    const qsizetype equals = text.indexOf(u'=');
    return equals >= 0 && text.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

// The value part of a key line: no surrounding blanks, one pair of enclosing quotes removed,
// cut to the longest length a read hands out.
QString CleanValue(const QString &line)
{
    QString value = line.mid(line.indexOf(u'=') + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(MaxValueLength);
}

} // namespace

TIniDocument TIniDocument::Load(const QString &fileName)
{
    TIniDocument document;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that is there but cannot be read reads as empty; saving that empty picture
        // over it would lose every other setting, so such a document refuses to be saved.
        document.FUnreadable = file.exists();
        return document;
    }
    QByteArray bytes = file.readAll();
    file.close();

    if (bytes.startsWith(Utf16LeBom) || bytes.startsWith(Utf16BeBom)) {
        document.FEncoding = bytes.startsWith(Utf16LeBom) ? TEncoding::Utf16LE : TEncoding::Utf16BE;
        QStringDecoder utf16(document.FEncoding == TEncoding::Utf16LE ? QStringDecoder::Utf16LE
                                                                      : QStringDecoder::Utf16BE);
        const QString text = utf16(QByteArrayView(bytes).sliced(Utf16LeBom.size()));
        document.SplitLines(QStringView(text), [](QStringView line) { return line.toString(); });
        return document;
    }
    if (bytes.startsWith(Utf8Bom)) {
        document.FEncoding = TEncoding::Utf8Bom;
        bytes.remove(0, Utf8Bom.size());
    }
    document.SplitLines(QByteArrayView(bytes), DecodeLine);
    return document;
}

// Cuts the contents at each LF; a CR before it belongs to the line break. Each line is decoded
// by itself.
template <typename TText, typename TDecode>
void TIniDocument::SplitLines(TText text, TDecode decode)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype newline = text.indexOf('\n', start);
        TLine line;
        if (newline < 0) {
            line.text = decode(text.sliced(start));
            start = text.size();
        } else {
            const bool crlf = newline > start && text[newline - 1] == '\r';
            line.text = decode(text.sliced(start, newline - start - (crlf ? 1 : 0)));
            line.lineBreak = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
            start = newline + 1;
        }
        FLines.append(line);
    }
}

std::optional<TIniDocument::TSectionRange> TIniDocument::FindSection(const QString &section) const
{
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const auto name = SectionName(FLines[i].text);
        if (!name || name->compare(section, Qt::CaseInsensitive) != 0)
            continue;
        qsizetype end = i + 1;
        while (end < FLines.size() && !SectionName(FLines[end].text))
            ++end;
        return TSectionRange { i, end };
    }
    return std::nullopt;
}

std::optional<qsizetype> TIniDocument::FindKey(const TSectionRange &range, const QString &key) const
{
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (IsKeyLine(FLines[i].text, key))
            return i;
    }
    return std::nullopt;
}

std::optional<QString> TIniDocument::Value(const QString &section, const QString &key) const
{
    const auto range = FindSection(section);
    if (!range)
        return std::nullopt;
    const auto line = FindKey(*range, key);
    if (!line)
        return std::nullopt;
    return CleanValue(FLines[*line].text);
}

QString TIniDocument::NewLineBreak() const
{
    for (const TLine &line : FLines) {
        if (!line.lineBreak.isEmpty())
            return line.lineBreak;
    }
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

void TIniDocument::InsertLine(qsizetype index, const QString &text)
{
    const QString lineBreak = NewLineBreak();
    if (index > 0 && FLines[index - 1].lineBreak.isEmpty())
        FLines[index - 1].lineBreak = lineBreak;
    FLines.insert(index, TLine { text, lineBreak });
}

void TIniDocument::SetValue(const QString &section, const QString &key, const QString &AValue)
{
    // A line break inside a value would start a new line that reads as another key or section.
    QString value = AValue;
    value.remove(u'\r').remove(u'\n');
    const auto range = FindSection(section);
    if (!range) {
        if (!FLines.isEmpty() && !FLines.back().text.trimmed().isEmpty())
            InsertLine(FLines.size(), QString());
        InsertLine(FLines.size(), u'[' + section + u']');
        InsertLine(FLines.size(), key + u'=' + value);
        return;
    }
    if (const auto line = FindKey(*range, key)) {
        // Keep the key as it is spelt in the file; only the value changes.
        QString &text = FLines[*line].text;
        text = text.left(text.indexOf(u'=') + 1) + value;
        return;
    }
    // A new key goes after the section's last non-blank line, so that blank lines separating
    // it from the next section stay where they are.
    qsizetype last = range->end - 1;
    while (last > range->header && FLines[last].text.trimmed().isEmpty())
        --last;
    InsertLine(last + 1, key + u'=' + value);
}

void TIniDocument::Save(const QString &fileName) const
{
    const auto failure = [&fileName] {
        return EInOutError(QStringLiteral("Unable to write to ")
            + QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()));
    };
    if (FUnreadable)
        throw failure();

    QString text;
    for (const TLine &line : FLines)
        text += line.text + line.lineBreak;
    QByteArray bytes;
    switch (FEncoding) {
    case TEncoding::Utf8:
        bytes = text.toUtf8();
        break;
    case TEncoding::Utf8Bom:
        bytes = Utf8Bom + text.toUtf8();
        break;
    case TEncoding::Utf16LE:
        bytes = Utf16LeBom + QByteArray(QStringEncoder(QStringEncoder::Utf16LE)(text));
        break;
    case TEncoding::Utf16BE:
        bytes = Utf16BeBom + QByteArray(QStringEncoder(QStringEncoder::Utf16BE)(text));
        break;
    }

    // The contents are written to a new file that replaces the old one only when complete, so
    // a failed write never leaves a cut-off settings file behind.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw failure();
    // The new file takes the place of the old one, so it gets the old one's owner and mode.
    CopyOwnerAndMode(fileName, file.handle());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw failure();
}
