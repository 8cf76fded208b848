#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>

// A gate a stand-in tool waits at until the test opens it, so that a test
// can act while a run is certainly going on. The wait gives up after a
// minute only so that a failed test cannot hang the suite.
class ToolGate {
public:
    explicit ToolGate(QString path)
        : m_path(std::move(path))
    {
    }

    // The shell lines that wait for the gate.
    QByteArray waitLines() const
    {
        return "n=0; while [ ! -e '" + QFile::encodeName(m_path) +
               "' ] && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done\n";
    }

    void open() const
    {
        QFile f(m_path);
        f.open(QIODevice::WriteOnly);
    }

private:
    QString m_path;
};
