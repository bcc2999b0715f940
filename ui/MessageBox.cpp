#include "MessageBox.h"

#include "ConsoleEcho.h"

#include <QGuiApplication>
#include <QMap>

void ShowMessageBox(
    QWidget *parent, const QString &text, const QString &caption, QMessageBox::Icon icon)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EchoLine(text);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

QMessageBox::Icon IconeCaixa(TIconeMensagem AIcone)
{
    static const QMap<TIconeMensagem, QMessageBox::Icon> icones {
        { TIconeMensagem::Nenhum, QMessageBox::NoIcon },
        { TIconeMensagem::Informacao, QMessageBox::Information },
        { TIconeMensagem::Erro, QMessageBox::Critical },
    };
    return icones.value(AIcone);
}
