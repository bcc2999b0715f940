/*
 * Wraps an OpenSSL Ed25519 key behind TAssinaturaRegistros. A private key file is made on first
 * use and read back as PEM. A key to check with is read from PEM, from 64 hex digits or from a
 * private key file. The key then signs text, checks hex signatures and exports its public half as
 * raw hex, as PEM or as a grouped SHA-256 fingerprint. OpenSSL handles are owned by unique_ptr
 * types whose deleters are the library's free functions. Library failures go through Falha as
 * EInOutError, and FPrivada, set only by CarregaOuCria, gates signing.
 */
#include "TAssinaturaRegistros.h"

#include "Errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace
{

// Ed25519 sizes: a raw public key is 32 bytes (64 hex digits), and a signature is 64 bytes.
constexpr qsizetype TamanhoChavePublica = 32;
constexpr qsizetype TamanhoAssinatura = 64;

struct TLiberaChave {
    void operator()(EVP_PKEY *AChave) const { EVP_PKEY_free(AChave); }
};
struct TLiberaBio {
    void operator()(BIO *ABio) const { BIO_free(ABio); }
};
struct TLiberaContexto {
    void operator()(EVP_MD_CTX *AContexto) const { EVP_MD_CTX_free(AContexto); }
};
using TChaveOpenSsl = std::unique_ptr<EVP_PKEY, TLiberaChave>;
using TBio = std::unique_ptr<BIO, TLiberaBio>;
using TContexto = std::unique_ptr<EVP_MD_CTX, TLiberaContexto>;

// The oldest error OpenSSL queued, which names the cause; the queue is emptied.
[[noreturn]] void Falha(const QString &AOnde)
{
    const unsigned long codigo = ERR_get_error();
    ERR_clear_error();
    QString motivo = AOnde;
    if (codigo != 0) {
        // ERR_error_string_n truncates the text to fit this buffer.
        char texto[256] = {};
        ERR_error_string_n(codigo, texto, sizeof texto);
        motivo += QStringLiteral(": ") + QString::fromLatin1(texto);
    }
    throw EInOutError(motivo);
}

TBio BioDeMemoria(const QByteArray &ADados)
{
    // The BIO reads ADados in place, so ADados must outlive the returned BIO.
    return TBio(BIO_new_mem_buf(ADados.constData(), int(ADados.size())));
}

QByteArray TextoDoBio(BIO *ABio)
{
    char *dados = nullptr;
    // dados points into the BIO's own buffer, so the QByteArray copies those bytes before the BIO
    // can be freed.
    const long tamanho = BIO_get_mem_data(ABio, &dados);
    return QByteArray(dados, qsizetype(tamanho));
}

QByteArray LeArquivo(const QString &AArquivo)
{
    QFile arquivo(AArquivo);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EInOutError(
            QStringLiteral("cannot read the key file %1: %2").arg(AArquivo, arquivo.errorString()));
    return arquivo.readAll();
}

TChaveOpenSsl NovaChave()
{
    // A null result means that key generation failed. Falha then reports OpenSSL's queued cause.
    TChaveOpenSsl chave(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!chave)
        Falha(QStringLiteral("cannot make a signing key"));
    return chave;
}

// Writes the private key into a file made now, readable and writable by this account only.
void GravaChave(EVP_PKEY *AChave, const QString &AArquivo)
{
    const TBio bio(BIO_new(BIO_s_mem()));
    if (!bio
        || PEM_write_bio_PrivateKey(bio.get(), AChave, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        Falha(QStringLiteral("cannot write the signing key"));
    const QByteArray pem = TextoDoBio(bio.get());
    QFile arquivo(AArquivo);
    // NewOnly makes the open fail when the file already exists, so an existing key is never
    // overwritten. The owner-only permissions apply to the file being created.
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::NewOnly,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || arquivo.write(pem) != pem.size() || !arquivo.flush())
        throw EInOutError(QStringLiteral("cannot write the key file %1: %2")
                              .arg(AArquivo, arquivo.errorString()));
}

TChaveOpenSsl LePrivada(const QByteArray &APem, const QString &AArquivo)
{
    const TBio bio = BioDeMemoria(APem);
    TChaveOpenSsl chave(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // A PEM holding another key type is rejected in the same way as one that cannot be read.
    if (!chave || EVP_PKEY_get_id(chave.get()) != EVP_PKEY_ED25519)
        Falha(QStringLiteral("no Ed25519 private key in ") + AArquivo);
    return chave;
}

TChaveOpenSsl LePublicaDeTexto(const QByteArray &ATexto, const QString &AArquivo)
{
    // Trimming lets a trailing newline pass the 64-character hex length check.
    const QByteArray texto = ATexto.trimmed();
    // A private key file is accepted here and only its public half is used, because LePublica
    // never sets FPrivada.
    if (texto.contains("PRIVATE KEY"))
        return LePrivada(texto, AArquivo);
    TChaveOpenSsl chave;
    if (texto.startsWith("-----")) {
        const TBio bio = BioDeMemoria(texto);
        chave.reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    } else if (texto.size() == 2 * TamanhoChavePublica) {
        const QByteArray bruta = QByteArray::fromHex(texto);
        if (bruta.size() == TamanhoChavePublica)
            chave.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                reinterpret_cast<const unsigned char *>(bruta.constData()),
                size_t(TamanhoChavePublica)));
    }
    if (!chave || EVP_PKEY_get_id(chave.get()) != EVP_PKEY_ED25519)
        Falha(QStringLiteral("no Ed25519 public key in ") + AArquivo);
    return chave;
}

} // namespace

struct TAssinaturaRegistros::TChave {
    TChaveOpenSsl Chave;
};

TAssinaturaRegistros::TAssinaturaRegistros(std::unique_ptr<TChave> AChave)
    : FChave(std::move(AChave))
{
}

TAssinaturaRegistros::~TAssinaturaRegistros() = default;

std::shared_ptr<const TAssinaturaRegistros> TAssinaturaRegistros::CarregaOuCria(
    const QString &AArquivo)
{
    // The key is made only when the file is missing, and it is then always read back from disk. A
    // new key and an old one go through the same parse and the same type check.
    if (!QFile::exists(AArquivo))
        GravaChave(NovaChave().get(), AArquivo);
    auto chave = std::make_unique<TChave>(TChave { LePrivada(LeArquivo(AArquivo), AArquivo) });
    std::shared_ptr<TAssinaturaRegistros> assinatura(new TAssinaturaRegistros(std::move(chave)));
    // Only a key loaded from its private key file is marked able to sign.
    assinatura->FPrivada = true;
    return assinatura;
}

std::shared_ptr<const TAssinaturaRegistros> TAssinaturaRegistros::LePublica(const QString &AArquivo)
{
    auto chave
        = std::make_unique<TChave>(TChave { LePublicaDeTexto(LeArquivo(AArquivo), AArquivo) });
    return std::shared_ptr<TAssinaturaRegistros>(new TAssinaturaRegistros(std::move(chave)));
}

bool TAssinaturaRegistros::PodeAssinar() const
{
    return FPrivada;
}

QByteArray TAssinaturaRegistros::Assina(const QByteArray &ATexto) const
{
    const TContexto contexto(EVP_MD_CTX_new());
    unsigned char assinatura[TamanhoAssinatura] = {};
    size_t tamanho = sizeof assinatura;
    // A key that cannot sign fails here, before OpenSSL is asked to sign with it. Ed25519 signs in
    // one shot over the whole text, so no digest is named.
    if (!FPrivada || !contexto
        || EVP_DigestSignInit(contexto.get(), nullptr, nullptr, nullptr, FChave->Chave.get()) != 1
        || EVP_DigestSign(contexto.get(), assinatura, &tamanho,
               reinterpret_cast<const unsigned char *>(ATexto.constData()), size_t(ATexto.size()))
            != 1)
        Falha(QStringLiteral("cannot sign the record"));
    // EVP_DigestSign sets tamanho to the number of bytes written, and toHex gives lower-case
    // digits.
    return QByteArray(reinterpret_cast<const char *>(assinatura), qsizetype(tamanho)).toHex();
}

bool TAssinaturaRegistros::Confere(const QByteArray &ATexto, const QByteArray &AAssinatura) const
{
    const QByteArray assinatura = QByteArray::fromHex(AAssinatura);
    // The signature must decode to exactly 64 bytes and re-encode to the same text once lowered.
    // Stray characters, a wrong length or odd padding are refused before OpenSSL sees them, while
    // upper-case digits still pass.
    if (assinatura.size() != TamanhoAssinatura || assinatura.toHex() != AAssinatura.toLower())
        return false;
    const TContexto contexto(EVP_MD_CTX_new());
    const bool confere = contexto
        && EVP_DigestVerifyInit(contexto.get(), nullptr, nullptr, nullptr, FChave->Chave.get()) == 1
        && EVP_DigestVerify(contexto.get(),
               reinterpret_cast<const unsigned char *>(assinatura.constData()),
               size_t(assinatura.size()),
               reinterpret_cast<const unsigned char *>(ATexto.constData()), size_t(ATexto.size()))
            == 1;
    // A failed check leaves errors queued. Clearing them stops a later Falha on this thread from
    // reporting them as its cause.
    ERR_clear_error();
    return confere;
}

QByteArray TAssinaturaRegistros::ChavePublica() const
{
    unsigned char bruta[TamanhoChavePublica] = {};
    size_t tamanho = sizeof bruta;
    if (EVP_PKEY_get_raw_public_key(FChave->Chave.get(), bruta, &tamanho) != 1)
        Falha(QStringLiteral("cannot read the public key"));
    return QByteArray(reinterpret_cast<const char *>(bruta), qsizetype(tamanho)).toHex();
}

QByteArray TAssinaturaRegistros::ChavePublicaPem() const
{
    const TBio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), FChave->Chave.get()) != 1)
        Falha(QStringLiteral("cannot write the public key"));
    return TextoDoBio(bio.get());
}

QString TAssinaturaRegistros::ImpressaoChave() const
{
    // The fingerprint hashes the raw key bytes, not their hex text.
    const QByteArray hex
        = QCryptographicHash::hash(QByteArray::fromHex(ChavePublica()), QCryptographicHash::Sha256)
              .toHex();
    QStringList grupos;
    // SHA-256 gives 64 hex digits, so this builds 16 groups of four.
    for (qsizetype i = 0; i < hex.size(); i += 4)
        grupos << QString::fromLatin1(hex.mid(i, 4));
    return grupos.join(QLatin1Char(' '));
}

QString ArquivoChaveRegistros(const QString &AArquivoBanco)
{
    return AArquivoBanco + QStringLiteral(".key");
}
