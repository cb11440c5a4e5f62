/* addroot: adds a DER certificate to the LocalMachine Root store, so that the
 * Wine tests can make their test CA trusted. Exit code 0 on success.
 * Usage: addroot CERTIFICATE.der */
#include <windows.h>

/* After windows.h, which it builds on. */
#include <wincrypt.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        fprintf(stderr, "usage: addroot CERTIFICATE.der\n");
        return 2;
    }
    FILE *file = fopen(argv[1], "rb");
    if (!file)
        return 1;
    static BYTE der[65536];
    const size_t size = fread(der, 1, sizeof der, file);
    fclose(file);
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
    if (!store) {
        fprintf(stderr, "CertOpenStore failed: %lu\n", GetLastError());
        return 1;
    }
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, (DWORD)size,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, NULL);
    if (!added)
        fprintf(stderr, "CertAddEncodedCertificateToStore failed: %lu\n", GetLastError());
    CertCloseStore(store, 0);
    return added ? 0 : 1;
}
