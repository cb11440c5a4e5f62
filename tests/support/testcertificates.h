// TestCertificates: test CAs and server certificates signed by them, made with
// the openssl command in a temporary folder that lives as long as the object.
// Each name gives NAME.pem and NAME.key.
#pragma once

#include <QString>
#include <QTemporaryDir>

class TestCertificates
{
public:
    bool isValid() const { return dir.isValid(); }
    // A self-signed CA with the common name "Tarvel Test NAME".
    bool makeAuthority(const QString &name);
    // A server certificate for subjectAltName ("DNS:a.test,IP:127.0.0.1").
    bool makeCertificate(const QString &name, const QString &subjectAltName,
                         const QString &authority);
    QString certificate(const QString &name) const { return dir.filePath(name + ".pem"); }
    QString key(const QString &name) const { return dir.filePath(name + ".key"); }
    QString path() const { return dir.path(); }

private:
    static bool openssl(const QStringList &arguments);
    QTemporaryDir dir;
};
