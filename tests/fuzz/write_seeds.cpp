// Writes the seed inputs of the worker's fuzzer: pairs of replies from the
// scripted-service tests (update query, download), in the fuzzer's input
// form. Usage: tarvel_fuzz_seeds DIR
#include "servicereplies.h"
#include "soapreplies.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>

#include <cstdio>

int main(int argc, char *argv[])
{
    // mkpath also succeeds when the folder already exists, so a rerun overwrites the seeds in
    // place; exit status 2 marks a usage error and 1 a file that could not be written.
    if (argc != 2 || !QDir().mkpath(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: tarvel_fuzz_seeds DIR\n");
        return 2;
    }
    using namespace ServiceReplies;
    const QByteArray readme = "Read me\n";
    // A file element marked xsi:nil; it is placed before a real file element inside the same part,
    // so one seed carries a nil element among ordinary files.
    const QByteArray nilFile = "<t:ApplicationPartFile xsi:nil=\"true\" "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>";
    const QByteArray nilBody =
        "<t:DownloadUpdateResponseBODY><t:DownloadUpdateResponsePart>" +
        application("Tarvel",
                    part("3.1.0.7", 8, nilFile + fileElement({"readme.txt", readme, "a0"}))) +
        "</t:DownloadUpdateResponsePart></t:DownloadUpdateResponseBODY>";
    // Each pair is the query reply, then the download reply. The last three pairs have an empty
    // second reply, so a download attempt on them reads nothing at all.
    const QList<QPair<QByteArray, QByteArray>> pairs{
        {offer(), download({{"readme.txt", readme}})},
        {offer("3.1.0.7", 70000),
         download({{"setup.exe", "#!/bin/sh\n"},
                   {"data.bin", QByteArray(70000, 'd'), {}, QByteArray(32, '0')},
                   {"docs/readme.txt", readme}})},
        {offer(), download({{"readme.txt", readme, {}, {}, {}, 3}})},
        {offer(), download({{"readme.txt", readme, "id", {}, "other-id"}})},
        {offer(), download({{"../escape.exe", readme, "a1"}, {"ok.txt", readme, "../id"}})},
        {offer(), downloadWithBody(nilBody, {{"readme.txt", readme, "a0"}})},
        {offer(), download({{"same.txt", "first"}, {"same.txt", "second"}})},
        {offer(), streamedDownload("big.bin", "big", 16, 16) + QByteArray(16, 'x')},
        {updateInfo(entry("noupdate") +
                    entry("newversion", application("Tarvel", part("3.1.0.7", 500)))),
         statusOnly(500)},
        {updateInfo({}, "access_is_denied"), QByteArray()},
        {SoapReplies::http("HTTP/1.1 500 Internal Server Error",
                           "application/soap+xml; charset=utf-8", SoapReplies::fault("Sender")),
         QByteArray()},
        {offer(), downloadWithBody({})},
    };
    // Seeds are numbered by their place in the list, so reordering the list renames the files.
    for (int i = 0; i < pairs.size(); ++i) {
        const QByteArray &query = pairs[i].first;
        const quint32 n = quint32(query.size());
        QByteArray input;
        // The length goes out high byte first, which is the order the fuzzer reads it in; char()
        // keeps the low 8 bits of each shift. For example, a 300-byte query gives the prefix 00 00
        // 01 2C.
        input.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        input += query + pairs[i].second;
        QFile file(
            QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("seed-%1").arg(i)));
        // write returns the number of bytes written, so a short write also ends the program with
        // status 1.
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
            return 1;
    }
    return 0;
}
