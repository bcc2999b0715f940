// Program entry: the command line chooses the window or the service mode.
#include "Modos.h"
#include "TValoresConfigSerial.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

const char *const Ajuda
    = "Usage: VarnockSerialServer [--headless]\n"
      "       VarnockSerialServer --verify-weighings [FILE] [--public-key KEY] [--head SEQ:HASH]\n"
      "       VarnockSerialServer --detect DEVICE|HOST:PORT [--scale N] [--write] [--seconds S]\n"
      "\n"
      "A weighing server: reads one or two scales and answers weight queries over TCP.\n"
      "Settings come from ConfigSerial.ini in the current working directory.\n"
      "\n"
      "Options:\n"
      "  --headless   run the service without a window, tray or display: status lines on\n"
      "               standard output; SIGTERM or SIGINT stop it. Exit status 1 when it\n"
      "               cannot start.\n"
      "  --verify-weighings [FILE]\n"
      "               check the hash chain and the signatures of the registered weighings\n"
      "               (FILE, or the database that ConfigSerial.ini names) and print {\"ok\",\n"
      "               \"count\", \"firstBad\"}. --public-key KEY checks the signatures with the\n"
      "               public key in KEY (PEM, or the 64 hex digits of /api/v1/about) instead of\n"
      "               the key file beside the database; --head SEQ:HASH checks that record SEQ\n"
      "               has the hash of a head kept elsewhere (the broker's copy). Exit status 0\n"
      "               when all hold, 1 when not, 2 when the file or the key cannot be read.\n"
      "  --detect DEVICE|HOST:PORT\n"
      "               find the link settings and the format of the scale on a serial device or\n"
      "               at a TCP address, and print them with a sample reading and a confidence.\n"
      "               --scale N (1 to 16, default 1) with --write stores them for that scale in\n"
      "               ConfigSerial.ini; --seconds S caps the search (default 30). Exit status 0\n"
      "               when found, 1 when not (with the bytes seen), 2 when it cannot run.\n"
      "  --help       show this text\n"
      "  --version    show the version\n";

// Reads the options of --verify-weighings; false on a bad one.
bool LeOpcoesVerificacao(int argc, char *argv[], TOpcoesVerificacao &AOpcoes)
{
    for (int i = 1; i < argc; ++i) {
        const bool temValor = i + 1 < argc;
        if (std::strcmp(argv[i], "--verify-weighings") == 0) {
            if (temValor && std::strncmp(argv[i + 1], "--", 2) != 0)
                AOpcoes.Arquivo = argv[++i];
        } else if (std::strcmp(argv[i], "--public-key") == 0 && temValor) {
            AOpcoes.ChavePublica = argv[++i];
        } else if (std::strcmp(argv[i], "--head") == 0 && temValor) {
            AOpcoes.Cabeca = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Reads the options of --detect; false on a bad one.
bool LeOpcoesDeteccao(int argc, char *argv[], TOpcoesDeteccao &AOpcoes)
{
    for (int i = 1; i < argc; ++i) {
        const bool temValor = i + 1 < argc;
        if (std::strcmp(argv[i], "--detect") == 0 && temValor) {
            AOpcoes.Alvo = argv[++i];
        } else if (std::strcmp(argv[i], "--write") == 0) {
            AOpcoes.Grava = true;
        } else if (std::strcmp(argv[i], "--scale") == 0 && temValor) {
            AOpcoes.Balanca = std::atoi(argv[++i]);
            if (AOpcoes.Balanca < 1 || AOpcoes.Balanca > MaximoBalancas)
                return false;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && temValor) {
            AOpcoes.Segundos = std::atoi(argv[++i]);
            if (AOpcoes.Segundos <= 0)
                return false;
        } else {
            return false;
        }
    }
    return AOpcoes.Alvo != nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    // The mode decides which application object is built (only the window needs a display),
    // so the options are looked at before any exists.
    bool semJanela = false;
    // --detect takes its own options, in any order.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--detect") != 0)
            continue;
        TOpcoesDeteccao opcoes;
        if (!LeOpcoesDeteccao(argc, argv, opcoes)) {
            std::fprintf(stderr, "Bad --detect options\n\n%s", Ajuda);
            return 2;
        }
        return DetectaBalanca(argc, argv, opcoes);
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(Ajuda, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("VarnockSerialServer %s\n", KV_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--verify-weighings") == 0) {
            TOpcoesVerificacao opcoes;
            if (!LeOpcoesVerificacao(argc, argv, opcoes)) {
                std::fprintf(stderr, "Bad --verify-weighings options\n\n%s", Ajuda);
                return 2;
            }
            return VerificaPesagens(argc, argv, opcoes);
        }
        if (std::strcmp(argv[i], "--headless") == 0) {
            semJanela = true;
            continue;
        }
        // Single-dash options are Qt's own (-platform, -style) and go to the application.
        if (std::strncmp(argv[i], "--", 2) == 0) {
            std::fprintf(stderr, "Unknown option: %s\n\n%s", argv[i], Ajuda);
            return 2;
        }
    }
    return semJanela ? ExecutaSemJanela(argc, argv) : ExecutaComJanela(argc, argv);
}
