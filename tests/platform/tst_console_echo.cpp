// The echo of status lines on standard output, with standard output turned into a real pipe
// for each case. Nothing is checked while the pipe stands in for standard output, since the
// test's own report goes there too.
#include "ConsoleEcho.h"

#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// Standard output redirected into a pipe whose ends never block, for the life of the object.
class StdoutPipe
{
public:
    StdoutPipe()
    {
        std::fflush(stdout);
        if (::pipe2(FEnds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        FSaved = ::dup(STDOUT_FILENO);
        ::dup2(FEnds[1], STDOUT_FILENO);
    }
    ~StdoutPipe()
    {
        if (FSaved >= 0) {
            ::dup2(FSaved, STDOUT_FILENO);
            ::close(FSaved);
        }
        ::close(FEnds[0]);
        ::close(FEnds[1]);
    }
    StdoutPipe(const StdoutPipe &) = delete;
    StdoutPipe &operator=(const StdoutPipe &) = delete;

    // Writes one-page pieces until the pipe takes no more; returns how many bytes it took.
    qsizetype Fill()
    {
        const QByteArray page(4096, 'f');
        qsizetype taken = 0;
        ssize_t written;
        while ((written = ::write(FEnds[1], page.constData(), size_t(page.size()))) > 0)
            taken += written;
        return taken;
    }
    QByteArray Read(qsizetype AMost = std::numeric_limits<qsizetype>::max())
    {
        QByteArray bytes;
        char piece[4096];
        ssize_t got;
        while (bytes.size() < AMost
            && (got = ::read(
                    FEnds[0], piece, size_t(qMin<qsizetype>(sizeof piece, AMost - bytes.size()))))
                > 0)
            bytes.append(piece, got);
        return bytes;
    }

private:
    int FEnds[2] = { -1, -1 };
    int FSaved = -1;
};

} // namespace

class TestConsoleEcho : public QObject
{
    Q_OBJECT

private slots:
    void controlCharactersAreVisible_data();
    void controlCharactersAreVisible();
    void longLineIsOneWholeWrite_data();
    void longLineIsOneWholeWrite();
    void fullPipeDropsLine();
};

void TestConsoleEcho::controlCharactersAreVisible_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("echoed");
    QTest::newRow("escape sequence") << QStringLiteral("Cmd => \x1b[2J\x1b]0;x\a")
                                     << QStringLiteral("Cmd => \\x1b[2J\\x1b]0;x\\x07");
    QTest::newRow("line ends and tab")
        << QStringLiteral("Cmd => PSB1\r\n\t") << QStringLiteral("Cmd => PSB1\\r\\n\\t");
    QTest::newRow("NUL, DEL and an 8-bit CSI")
        << QString::fromLatin1("Cmd => \0\x7f\x9b", 10) << QStringLiteral("Cmd => \\x00\\x7f\\x9b");
    QTest::newRow("accents are no control characters")
        << QStringLiteral("Atención el programa ya está abierto!")
        << QStringLiteral("Atención el programa ya está abierto!");
}

void TestConsoleEcho::controlCharactersAreVisible()
{
    QFETCH(QString, line);
    QFETCH(QString, echoed);
    QByteArray output;
    {
        StdoutPipe pipe;
        EchoLine(line);
        output = pipe.Read();
    }
    QCOMPARE(output, echoed.toLocal8Bit() + '\n');
}

void TestConsoleEcho::longLineIsOneWholeWrite_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("character");
    QTest::newRow("one byte each") << QString(3 * PIPE_BUF, u'x') << QStringLiteral("x");
    QTest::newRow("two bytes each") << QString(3 * PIPE_BUF, u'é') << QStringLiteral("é");
    QTest::newRow("escapes") << QString(3 * PIPE_BUF, u'\x1b') << QStringLiteral("\\x1b");
}

// The pipe has two pages free: it is ready, but a longer write would be cut (or, on a pipe
// that blocks, would stop the writer). The echo arrives as one whole line.
void TestConsoleEcho::longLineIsOneWholeWrite()
{
    QFETCH(QString, line);
    QFETCH(QString, character);
    QByteArray echoed;
    qsizetype filler = 0;
    {
        StdoutPipe pipe;
        filler = pipe.Fill();
        filler -= pipe.Read(2 * PIPE_BUF).size();
        EchoLine(line);
        echoed = pipe.Read().mid(filler);
    }
    QVERIFY(echoed.endsWith('\n'));
    QVERIFY(echoed.size() <= PIPE_BUF);
    QVERIFY(echoed.size() > PIPE_BUF - 8);
    const QString text = QString::fromLocal8Bit(echoed.chopped(1));
    QCOMPARE(text.count(character) * character.size(), text.size());
}

void TestConsoleEcho::fullPipeDropsLine()
{
    QByteArray after;
    {
        StdoutPipe pipe;
        pipe.Fill();
        EchoLine(QStringLiteral("dropped"));
        pipe.Read();
        EchoLine(QStringLiteral("written"));
        after = pipe.Read();
    }
    QCOMPARE(after, QByteArray("written\n"));
}

QTEST_GUILESS_MAIN(TestConsoleEcho)
#include "tst_console_echo.moc"
