/* Trusts a test root inside a Wine prefix: adds the DER certificate given on
 * the command line to the machine's "Root" store (Wine's certutil does
 * nothing). Exit status 0 when it was added. */
#include <windows.h>

#include <wincrypt.h>

#include <stdio.h>
#include <stdlib.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        fputs("usage: trustroot CERTIFICATE.der\n", stderr);
        return 2;
    }
    FILE *file = _wfopen(argv[1], L"rb");
    if (file == NULL) {
        fputs("trustroot: cannot open the certificate\n", stderr);
        return 1;
    }
    static BYTE der[65536];
    const size_t size = fread(der, 1, sizeof der, file);
    fclose(file);
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (store == NULL) {
        fprintf(stderr, "trustroot: CertOpenStore failed (%lu)\n", GetLastError());
        return 1;
    }
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, (DWORD)size,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, NULL);
    if (!added)
        fprintf(stderr, "trustroot: CertAddEncodedCertificateToStore failed (%lu)\n",
                GetLastError());
    CertCloseStore(store, 0);
    return added ? 0 : 1;
}
