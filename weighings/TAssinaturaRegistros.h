#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// The key that signs the records (Ed25519, through OpenSSL's libcrypto), kept apart so that
// nothing else sees the library's types. A key read from a private key file can sign and check;
// one read from a public key can only check. Every failure throws EInOutError. Const methods
// may be called from any thread.
class TAssinaturaRegistros
{
public:
    ~TAssinaturaRegistros();
    TAssinaturaRegistros(const TAssinaturaRegistros &) = delete;
    TAssinaturaRegistros &operator=(const TAssinaturaRegistros &) = delete;

    // The private key in AArquivo (PEM), made first when the file is missing: a new file that
    // only this account may read or write.
    static std::shared_ptr<const TAssinaturaRegistros> CarregaOuCria(const QString &AArquivo);
    // The key to check with, from AArquivo: a public key (PEM, or the raw key as 64 hex digits,
    // as the about answer gives it) or a private key file, whose public half is taken.
    static std::shared_ptr<const TAssinaturaRegistros> LePublica(const QString &AArquivo);

    bool PodeAssinar() const;
    // The signature of ATexto, in hex.
    QByteArray Assina(const QByteArray &ATexto) const;
    // Whether AAssinatura (hex) is this key's signature of ATexto.
    bool Confere(const QByteArray &ATexto, const QByteArray &AAssinatura) const;
    // The raw 32-byte public key, in hex.
    QByteArray ChavePublica() const;
    // The public key as a PEM block, for a verifier's --public-key file.
    QByteArray ChavePublicaPem() const;
    // The SHA-256 of the raw public key, in hex, in groups of four digits split by blanks.
    QString ImpressaoChave() const;

private:
    struct TChave;
    explicit TAssinaturaRegistros(std::unique_ptr<TChave> AChave);

    std::unique_ptr<TChave> FChave;
    bool FPrivada = false;
};

// The key file of the database AArquivoBanco: beside it, its name with ".key" added.
QString ArquivoChaveRegistros(const QString &AArquivoBanco);
