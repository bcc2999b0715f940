#include "MessageBox.h"

#include "ConsoleEcho.h"

#include <QGuiApplication>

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
