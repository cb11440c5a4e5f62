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
    QVector<QPair<int, int>> ranges;
    QVector<int> values;

public slots:
    void output(const QString &str) { lines << str; }
    void progressSetRange(int minimum, int maximum) { ranges.append({minimum, maximum}); }
    void progressSetValue(int value) { values << value; }
};
