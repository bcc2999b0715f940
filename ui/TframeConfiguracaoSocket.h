#pragma once

#include "TConfiguracaoOrigemSocket.h"
#include "TResultadoDeteccao.h"
#include "TValoresConfigSerial.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;

namespace Ui
{
class TframeConfiguracaoSocket;
}

// The Ethernet settings of one scale: the IP address and the TCP port its readings come from.
// The frame's object name is its section in the settings file ("frameConfiguracaoSocketBl1").
// It loads and saves that section and builds Ethernet sources; it never connects.
class TframeConfiguracaoSocket : public QWidget
{
    Q_OBJECT
public:
    explicit TframeConfiguracaoSocket(QWidget *parent = nullptr);
    ~TframeConfiguracaoSocket() override;

    // Loads section ABalanca into the fields and returns a new blocking client built from
    // them. A port field that does not convert (no digits, or a number above 65535) shows the
    // configuration message and still returns the source, with port 0.
    std::shared_ptr<TConfiguracaoOrigemSocket> Carregar(const QString &ABalanca);
    // Loads both keys of section ABalanca; a missing key leaves its field as it is.
    void CarregaConfiguracao(const QString &ABalanca);
    // Writes both fields, the port's blank positions included, into the frame's own section;
    // throws EInOutError.
    void Gravar();
    // Enables or disables both fields; the labels stay as they are.
    void RefreshComponents(bool AValor);
    void SetPortLabel(const QString &text);

    // What the fields show, and showing given values.
    TValoresEthernet Valores() const;
    void MostraValores(const TValoresEthernet &AValores);

    // Shows an error message with an OK button; tests replace it to record the message.
    std::function<void(const QString &text, const QString &caption)> MessageBoxFunction;

signals:
    // The operator accepted a detection of the scale at the address the frame shows.
    void DeteccaoAceita(const TResultadoDeteccao &AResultado);

private:
    std::shared_ptr<TConfiguracaoOrigemSocket> ConstroiOrigem();
    void PoeTextoCarregado(QLineEdit *ACampo, const QString &ATexto);
    QString TextoPorta() const;

    std::unique_ptr<Ui::TframeConfiguracaoSocket> ui;
};
