#pragma once

#include "TConfiguracaoSerial.h"
#include "TResultadoDeteccao.h"
#include "TValoresConfigSerial.h"

#include <QWidget>
#include <memory>

namespace Ui
{
class TframeConfiguracaoSerial;
}

// The serial settings of one scale: six lists and the start and stop strings. The frame's
// object name is its section in the settings file ("frameConfiguracaoSerialBL1"). It loads
// and saves that section and builds serial sources from what it shows; it never opens a port.
class TframeConfiguracaoSerial : public QWidget
{
    Q_OBJECT
public:
    explicit TframeConfiguracaoSerial(QWidget *parent = nullptr);
    ~TframeConfiguracaoSerial() override;

    // Loads section ABalanca into the controls and returns a new source built from them.
    std::shared_ptr<TConfiguracaoSerial> Carregar(const QString &ABalanca);
    // Loads the eight keys of section ABalanca; a missing key leaves its control as it is.
    void CarregaConfiguracao(const QString &ABalanca);
    // Writes the eight keys into the frame's own section; throws EInOutError.
    void Gravar();
    // Enables or disables the lists and text fields; the labels stay as they are.
    void RefreshComponents(bool AValor);
    // A new source, not opened, with the settings the controls show.
    std::shared_ptr<TConfiguracaoSerial> ConfiguracaoPorta() const;

    // What the controls show, and showing given values (a list text chooses its item).
    TValoresSerial Valores() const;
    void MostraValores(const TValoresSerial &AValores);

signals:
    // The operator accepted a detection; the frame has already shown its link setting.
    void DeteccaoAceita(const TResultadoDeteccao &AResultado);

private:
    void AplicaDeteccao(const TResultadoDeteccao &AResultado);

    void PreenchePortas();
    void PoeDispositivo(const QString &ADispositivo);

    std::unique_ptr<Ui::TframeConfiguracaoSerial> ui;
    // The stored port that a load added to the list, if any.
    QString FDispositivoAcrescentado;
};
