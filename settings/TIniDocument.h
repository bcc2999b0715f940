#pragma once

#include <QList>
#include <QString>
#include <optional>

// The lines of one INI file as they stand on disk, with lookups and edits that follow the
// Windows private-profile rules. Lines that an edit does not touch are kept byte for byte
// (apart from the encoding: a file is saved as UTF-8, or as UTF-16 when it was UTF-16).
// A UTF-16 file is recognised by its byte-order mark; in any other file each line is read as
// UTF-8 where it is valid UTF-8 and as Windows-1252 otherwise.
class TIniDocument
{
public:
    // The file's contents; a missing or unreadable file gives an empty document.
    static TIniDocument Load(const QString &fileName);

    // The cleaned value of the first key of that name in the first section of that name.
    std::optional<QString> Value(const QString &section, const QString &key) const;

    bool HasSection(const QString &section) const { return FindSection(section).has_value(); }

    // Replaces the key's line, or appends it at the end of its section, or appends the section.
    // Carriage returns and line feeds in the value are dropped: a value is one line.
    void SetValue(const QString &section, const QString &key, const QString &value);

    // Writes the whole document; throws EInOutError "Unable to write to <full name>", also
    // when the file was there but could not be read.
    void Save(const QString &fileName) const;

private:
    struct TLine {
        QString text;
        QString lineBreak; // "\r\n", "\n" or empty for a last line without one
    };
    struct TSectionRange {
        qsizetype header; // index of the "[name]" line
        qsizetype end; // index one past the section's last line
    };

    std::optional<TSectionRange> FindSection(const QString &section) const;
    std::optional<qsizetype> FindKey(const TSectionRange &range, const QString &key) const;
    QString NewLineBreak() const;
    void InsertLine(qsizetype index, const QString &text);

    enum class TEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };

    template <typename TText, typename TDecode> void SplitLines(TText text, TDecode decode);

    QList<TLine> FLines;
    TEncoding FEncoding = TEncoding::Utf8;
    bool FUnreadable = false;
};
