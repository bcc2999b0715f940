#pragma once

// The two ways the program runs. Each returns the process's exit status: 0 after a clean end,
// 1 when the program could not start (another instance runs, the logging configuration cannot
// be read, or, without a window, the service does not start).

// The operator's window with its tray icon.
int ExecutaComJanela(int argc, char *argv[]);

// The same service without a window, tray or graphical platform: status lines and messages on
// standard output, the service started at once, ended by SIGTERM or SIGINT.
int ExecutaSemJanela(int argc, char *argv[]);

// How --verify-weighings checks: the file (null: the one ConfigSerial.ini names), the public
// key file (null: the key file beside the database), and a head kept elsewhere ("SEQ:HASH",
// null: none).
struct TOpcoesVerificacao {
    const char *Arquivo = nullptr;
    const char *ChavePublica = nullptr;
    const char *Cabeca = nullptr;
};

// Checks the hash chain and the signatures of a weighings database, and the head given, and
// prints {"ok", "count", "firstBad"}: 0 when all hold, 1 when not, 2 when the file or the key
// cannot be read.
int VerificaPesagens(int argc, char *argv[], const TOpcoesVerificacao &AOpcoes);

// What --detect was asked to do.
struct TOpcoesDeteccao {
    const char *Alvo = nullptr;
    int Balanca = 1;
    bool Grava = false;
    int Segundos = 30;
};

// Detects the scale on a serial device or at HOST:PORT, prints what it found and with Grava
// stores it for scale Balanca in ConfigSerial.ini: 0 when found, 1 when not (with what was
// seen), 2 when the detection cannot run (a device in use, an address that refuses) or the
// settings cannot be written.
int DetectaBalanca(int argc, char *argv[], const TOpcoesDeteccao &AOpcoes);
