#include "TOrigensBalanca.h"

#include "ConfigSerialIni.h"
#include "Errors.h"
#include "EscapesPedido.h"
#include "TConfiguracaoOrigemSocket.h"
#include "TConfiguracaoOrigemUsb.h"
#include "TConfiguracaoSerial.h"
#include "TFormatoHidPos.h"

#include <algorithm>

std::shared_ptr<TConfiguracaoSerial> ConstroiOrigemSerial(const TValoresSerial &AValores)
{
    const auto posicao
        = [](const QStringList &itens, const QString &texto) { return int(itens.indexOf(texto)); };
    auto porta = std::make_shared<TConfiguracaoSerial>();
    porta->SetPort(AValores.Port);
    porta->setBaudRate(
        TConfiguracaoSerial::parseBaudRate(posicao(ItensSerial::BaudRate, AValores.BaudRate)));
    porta->setDataBits(
        TConfiguracaoSerial::parseDataBits(posicao(ItensSerial::DataBits, AValores.DataBits)));
    porta->setStopBits(
        TConfiguracaoSerial::parseStopBits(posicao(ItensSerial::StopBits, AValores.StopBits)));
    porta->setParity(
        TConfiguracaoSerial::parseParity(posicao(ItensSerial::Parity, AValores.Parity)));
    porta->SetFlowControlSettings(TConfiguracaoSerial::parseFlowControl(
        posicao(ItensSerial::FlowControl, AValores.FlowControl)));
    porta->SetstartString(AValores.StartString);
    porta->SetstopString(AValores.StopString);
    return porta;
}

std::optional<int> PortaEthernet(const QString &ATexto)
{
    const QString digitos = ATexto.trimmed();
    const bool soDigitos = !digitos.isEmpty()
        && std::all_of(
            digitos.cbegin(), digitos.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!soDigitos)
        return std::nullopt;
    bool cabe = false;
    const int porta = digitos.toInt(&cabe);
    if (!cabe || porta > 65535)
        return std::nullopt;
    return porta;
}

std::shared_ptr<TConfiguracaoOrigemSocket> ConstroiOrigemEthernet(
    const TValoresEthernet &AValores, bool &AValida)
{
    auto origem = std::make_shared<TConfiguracaoOrigemSocket>();
    origem->SetClientType(TConfiguracaoOrigemSocket::ctBlocking);
    origem->SetHost(AValores.IpOrigem);
    origem->SetAddress(AValores.IpOrigem);
    const std::optional<int> porta = PortaEthernet(AValores.PortaOrigem);
    AValida = porta.has_value();
    origem->SetPort(porta.value_or(0));
    return origem;
}

using namespace ConfigSerialIni;

TOrigemBalanca ConstroiOrigem(const TValoresConfigSerial &AValores, int ABalanca)
{
    TOrigemBalanca origem;
    const TValoresBalanca &valores = AValores.Balanca(ABalanca);
    switch (TipoOrigem(valores).unicode()) {
    case u'S':
        origem.Porta = ConstroiOrigemSerial(valores.Serial);
        break;
    case u'E':
        origem.Enlace = ConstroiOrigemEthernet(valores.Ethernet, origem.Valida);
        break;
    case u'U':
        origem.Enlace = std::make_shared<TConfiguracaoOrigemUsb>(valores.Usb.Dispositivo);
        break;
    default:
        break;
    }
    return origem;
}

std::shared_ptr<const TFormatoBalanca> ConstroiFormato(
    const TValoresBalanca &AValores, int ABalanca)
{
    if (TipoOrigem(AValores) == u'U')
        return std::make_shared<TFormatoHidPos>();
    if (AValores.Formato.isEmpty())
        return nullptr;
    std::shared_ptr<const TFormatoBalanca> formato = CriaFormatoBalanca(AValores.Formato);
    if (!formato)
        throw EConvertError(QStringLiteral("%1: '%2' is not a known scale format")
                                .arg(ChaveBalanca(KeyFormato_BL, ABalanca), AValores.Formato));
    return formato;
}

QByteArray PedidoBalanca(
    const TValoresBalanca &AValores, int ABalanca, const TFormatoBalanca *AFormato)
{
    if (AValores.Pedido.isEmpty())
        return AFormato ? AFormato->Pedido() : QByteArray();
    const TPedidoLido pedido = LeEscapesPedido(AValores.Pedido);
    if (!pedido.Valido())
        throw EConvertError(
            QStringLiteral("%1: %2").arg(ChaveBalanca(KeyPedido_BL, ABalanca), pedido.Erro));
    return pedido.Bytes;
}
