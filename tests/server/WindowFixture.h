#pragma once

#include "FreePort.h"
#include "TFormServidor.h"
#include "WindowCore.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// What every window test holds: a temporary working directory made current for each test, the
// core and the window that shows it, the messages the window showed, and a free port for the
// query server. A test class derives from it beside QObject and calls SetUpWindowTest from
// init() and TearDownWindowTest from cleanup().
class WindowFixture
{
protected:
    void SetUpWindowTest()
    {
        FDir = std::make_unique<QTemporaryDir>();
        FOldDir = QDir::currentPath();
        QDir::setCurrent(FDir->path());
        FMessages.clear();
        FPort = FreePort();
    }

    void TearDownWindowTest()
    {
        FForm.reset();
        FCore.reset();
        QDir::setCurrent(FOldDir);
        FDir.reset();
    }

    TFormServidor &NewForm()
    {
        // A window of an earlier call goes before the core it shows.
        FForm.reset();
        FCore = std::make_unique<WindowCore>();
        FForm = std::make_unique<TFormServidor>(FCore->Core.Servico(),
            FCore->Core.ServidorProtocolo(), FCore->Seat,
            [this](const QString &text, const QString &, QMessageBox::Icon) { FMessages << text; });
        return *FForm;
    }

    // The status log's lines.
    QStringList Lines() const
    {
        const QString text = Child<QPlainTextEdit>(QStringLiteral("Status"))->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    template <typename T> T *Child(const QString &AName) const
    {
        return FForm->findChild<T *>(AName);
    }

    std::unique_ptr<QTemporaryDir> FDir;
    QString FOldDir;
    std::unique_ptr<WindowCore> FCore;
    std::unique_ptr<TFormServidor> FForm;
    QStringList FMessages;
    quint16 FPort = 0;
};
