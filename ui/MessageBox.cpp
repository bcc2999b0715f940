#include "MessageBox.h"

#include <QGuiApplication>
#include <cstdio>

void ShowMessageBox(QWidget *parent, const QString &text, const QString &caption,
                    QMessageBox::Icon icon)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}
