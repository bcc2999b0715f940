#pragma once

#include "ScaleTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

// What every test of a running server's web face holds: a temporary working directory made
// current for each test, the query protocol's port and a different one for the web face, a
// serial scale, and the server (TServidor: the service and its faces as the test wires them).
// A test class derives from it beside QObject and calls SetUpWebTest from init() and
// TearDownWebTest from cleanup().
template <typename TServidor> class WebFixture
{
protected:
    void SetUpWebTest()
    {
        FDir = std::make_unique<QTemporaryDir>();
        FOldDir = QDir::currentPath();
        QDir::setCurrent(FDir->path());
        FPorta = FreePort();
        do
            FPortaWeb = FreePort();
        while (FPortaWeb == FPorta);
        FScale = std::make_unique<ScalePty>();
    }

    void TearDownWebTest()
    {
        FServidor.reset();
        FScale.reset();
        QDir::setCurrent(FOldDir);
        FDir.reset();
    }

    std::unique_ptr<QTemporaryDir> FDir;
    QString FOldDir;
    quint16 FPorta = 0;
    quint16 FPortaWeb = 0;
    std::unique_ptr<ScalePty> FScale;
    std::unique_ptr<TServidor> FServidor;
};
