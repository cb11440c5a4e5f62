/*
 * Checks an installer's Authenticode signature on Windows while keeping the file open, so nobody
 * can write, rename or delete it between the check and the launch. hold opens and keeps the file,
 * releasing any earlier one first. verifyHeld asks WinVerifyTrust about that open handle, reads
 * the signer's leaf certificate, then checks the chain's status, the code-signing usage and the
 * expected CN and O in that order, keeping the first failure in lastFailure and the subject seen
 * in lastSubject. holdsPeImage and isStillHeld read through the same handle and answer false until
 * a hold has succeeded.
 */
#include "installertrust.h"

#include "peimage.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace
{
std::wstring nameAttribute(PCCERT_CONTEXT certificate, const char *oid)
{
    void *type = const_cast<char *>(oid);
    // The first call gives the length in characters including the terminating zero, so 1 means the
    // attribute is absent or empty; the second call fills the buffer.
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, type, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::vector<wchar_t> text(length);
    CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, type, text.data(), length);
    return std::wstring(text.data());
}

// An explicit code-signing usage; a certificate without any usage extension
// does not count.
bool allowsCodeSigning(PCCERT_CONTEXT certificate)
{
    DWORD size = 0;
    // The first call only asks for the size; a failure or a zero size counts as having no
    // code-signing usage.
    if (!CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size) || size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    auto *usage = reinterpret_cast<PCERT_ENHKEY_USAGE>(buffer.data());
    if (!CertGetEnhancedKeyUsage(certificate, 0, usage, &size))
        return false;
    // Only an explicit code-signing identifier counts; any other usages listed beside it make no
    // difference.
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
        if (lstrcmpA(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_CODE_SIGNING) == 0)
            return true;
    }
    return false;
}

// WinVerifyTrust's own verdict, by class.
TrustFailure failureOf(LONG status)
{
    // Every status not named here, including unknown ones, counts as a broken signature.
    switch (status) {
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
        return TrustFailure::NoSignature;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDTESTROOT:
    case CERT_E_CHAINING:
    case TRUST_E_EXPLICIT_DISTRUST:
        return TrustFailure::UntrustedChain;
    case CERT_E_EXPIRED:
        return TrustFailure::Expired;
    case CERT_E_WRONG_USAGE:
    case CERT_E_PURPOSE:
        return TrustFailure::NoCodeSigning;
    default:
        return TrustFailure::BrokenSignature;
    }
}

// The chain's own status, which decides even when WinVerifyTrust passed an
// untrusted, expired or broken chain (it may skip its policy step).
TrustFailure failureOf(const CERT_CHAIN_CONTEXT &chain)
{
    const DWORD errors = chain.TrustStatus.dwErrorStatus;
    if (errors == CERT_TRUST_NO_ERROR)
        return TrustFailure::None;
    // When several bits are set, the first test wins: a chain that is both out of date and
    // untrusted is reported as Expired.
    if (errors & CERT_TRUST_IS_NOT_TIME_VALID)
        return TrustFailure::Expired;
    if (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE)
        return TrustFailure::NoCodeSigning;
    if (errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID)
        return TrustFailure::BrokenSignature;
    return TrustFailure::UntrustedChain;
}
} // namespace

InstallerTrust::~InstallerTrust()
{
    release();
}

void InstallerTrust::release()
{
    // Called by hold before each new file and by the destructor, so one object keeps at most one
    // file open.
    if (handle != nullptr)
        CloseHandle(static_cast<HANDLE>(handle));
    handle = nullptr;
    heldFile.clear();
}

bool InstallerTrust::hold(const wchar_t *file)
{
    release();
    if (file == nullptr || *file == L'\0')
        return false;
    // Others may read (the shell, the started installer), nobody may write,
    // rename or delete it while this object lives.
    const HANDLE opened = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // On failure the object stays released, with no handle and an empty heldFile.
    if (opened == INVALID_HANDLE_VALUE)
        return false;
    handle = opened;
    heldFile = file;
    return true;
}

bool InstallerTrust::holdsPeImage() const
{
    LARGE_INTEGER size;
    if (handle == nullptr || !GetFileSizeEx(static_cast<HANDLE>(handle), &size))
        return false;
    const HANDLE file = static_cast<HANDLE>(handle);
    const auto read = [file](std::uint64_t offset, void *buffer, std::size_t count) {
        // A synchronous handle reads at the offset given in the OVERLAPPED.
        OVERLAPPED at;
        ZeroMemory(&at, sizeof at);
        // The 64-bit offset is split across two fields: 0x100000010 gives Offset 0x10 and
        // OffsetHigh 1.
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD done = 0;
        // A short read counts as a failure, so isPeImage never works from a partly filled buffer.
        return ReadFile(file, buffer, DWORD(count), &done, &at) && done == count;
    };
    return PeImage::isPeImage(read, std::uint64_t(size.QuadPart));
}

bool InstallerTrust::isStillHeld(const wchar_t *file) const
{
    // Only the same path string that hold was given counts; another spelling of the same file is
    // refused.
    if (handle == nullptr || file == nullptr || heldFile != file)
        return false;
    // Only the attributes: the held handle's share mode allows no more.
    const HANDLE named = CreateFileW(file, FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION byPath;
    BY_HANDLE_FILE_INFORMATION held;
    // The same volume serial and file index mean the name still leads to the held file, not to one
    // renamed or put in its place.
    const bool same = GetFileInformationByHandle(named, &byPath) &&
                      GetFileInformationByHandle(static_cast<HANDLE>(handle), &held) &&
                      byPath.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
                      byPath.nFileIndexHigh == held.nFileIndexHigh &&
                      byPath.nFileIndexLow == held.nFileIndexLow;
    CloseHandle(named);
    return same;
}

bool InstallerTrust::verify(const wchar_t *file, const InstallerPublisher &publisher)
{
    return hold(file) && verifyHeld(publisher);
}

bool InstallerTrust::verifyHeld(const InstallerPublisher &publisher)
{
    lastFailure = TrustFailure::CannotCheck;
    lastSubject.clear();
    if (handle == nullptr || publisher.commonName.empty())
        return false;
    WINTRUST_FILE_INFO fileInfo;
    ZeroMemory(&fileInfo, sizeof fileInfo);
    fileInfo.cbStruct = sizeof fileInfo;
    // The held handle is passed along with the path, so the file checked is the one kept open.
    fileInfo.pcwszFilePath = heldFile.c_str();
    fileInfo.hFile = static_cast<HANDLE>(handle);

    WINTRUST_DATA data;
    ZeroMemory(&data, sizeof data);
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // VERIFY keeps provider state open for reading the signer afterwards; it must be closed with
    // WTD_STATEACTION_CLOSE below, which is why nothing returns between here and there.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
    const LONG status = WinVerifyTrust(noWindow, &action, &data);
    // The signer and its leaf are read even when verification failed, so lastSubject can show who
    // signed a refused file.
    CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR *signer =
        provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT *leaf = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    std::wstring commonName;
    std::wstring organization;
    if (leaf && leaf->pCert) {
        commonName = nameAttribute(leaf->pCert, szOID_COMMON_NAME);
        organization = nameAttribute(leaf->pCert, szOID_ORGANIZATION_NAME);
        lastSubject = L"CN=" + commonName + L", O=" + organization;
    }
    // WinVerifyTrust's status comes first; only when it passed does the chain's own status decide,
    // then the usage, then the subject, so lastFailure holds the earliest step that failed.
    if (status != ERROR_SUCCESS)
        lastFailure = failureOf(status);
    else if (!signer || !signer->pChainContext || !leaf || !leaf->pCert)
        lastFailure = TrustFailure::BrokenSignature;
    else
        lastFailure = failureOf(*signer->pChainContext);
    // Reaching None means the branch above found a leaf, so leaf->pCert is not null here.
    if (lastFailure == TrustFailure::None && !allowsCodeSigning(leaf->pCert))
        lastFailure = TrustFailure::NoCodeSigning;
    // Both names must be equal exactly, case included; an empty organization matches only an empty
    // expected one.
    if (lastFailure == TrustFailure::None &&
        (commonName != publisher.commonName || organization != publisher.organization))
        lastFailure = TrustFailure::SubjectDiffers;
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noWindow, &action, &data);
    // The verdict is read only after the state is closed, so a true result leaves no provider
    // state open.
    return lastFailure == TrustFailure::None;
}
