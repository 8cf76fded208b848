#pragma once
#include <QString>
#include <QTemporaryDir>

// A temporary folder for one test, removed afterwards.
class TestDir {
public:
    TestDir() { m_dir.setAutoRemove(true); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    bool ok() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};
