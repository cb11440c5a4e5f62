/*
 * Makes a self-signed CA and server certificates signed by it, using the openssl command. All
 * files go into the object's temporary folder. makeCertificate reads the authority's NAME.pem and
 * NAME.key, so makeAuthority must have run for that name first.
 */
#include "testcertificates.h"

#include <QFile>
#include <QProcess>

bool TestCertificates::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("openssl"), arguments);
    // Success needs openssl to finish within 60 seconds, exit normally and return 0. If openssl
    // cannot start, the wait returns false.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool TestCertificates::makeAuthority(const QString &name)
{
    return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=Tarvel Test " + name, "-keyout", key(name), "-out", certificate(name)});
}

bool TestCertificates::makeCertificate(const QString &name, const QString &subjectAltName,
                                       const QString &authority)
{
    // x509 -req takes the subjectAltName from this file through -extfile. Without it, the signed
    // certificate would lack the SAN the server's address is checked against.
    const QString extensions = dir.filePath(name + ".ext");
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=" + subjectAltName.toUtf8() + "\n");
    ext.close();
    const QString request = dir.filePath(name + ".csr");
    // There are two steps. First comes a new key and a request with CN=name. Then the authority
    // signs the request, and -CAcreateserial writes a serial file beside the CA certificate.
    return openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name,
                    "-keyout", key(name), "-out", request}) &&
           openssl({"x509", "-req", "-in", request, "-CA", certificate(authority), "-CAkey",
                    key(authority), "-CAcreateserial", "-days", "2", "-sha256", "-extfile",
                    extensions, "-out", certificate(name)});
}
