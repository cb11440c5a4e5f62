// WorkerLog: a stand-in for the dialog as the worker's owner. It has the three
// slots the worker connects to and records what arrives, in order.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class WorkerLog : public QObject
{
    Q_OBJECT

public:
    QStringList lines;
    // The sizes of the attempts that began, and the bytes after each block.
    QVector<qint64> starts;
    QVector<qint64> values;

public slots:
    void output(const QString &str) { lines << str; }
    void downloadStarted(qint64 bytesTotal) { starts << bytesTotal; }
    void downloadProgress(qint64 bytesReceived, qint64) { values << bytesReceived; }
};
