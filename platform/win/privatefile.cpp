/*
 * Creates a file that only the current user can open, and checks whether an existing path is that
 * user's own ordinary file. Both read the user's SID from the process token through currentUser.
 * createPrivateFile turns that SID into an SDDL string for a protected DACL, creates the file only
 * when the name is free, and hands the Windows handle to a QFile through a C runtime descriptor.
 * isOwnRegularFile refuses directories and reparse points, then compares the file's owner SID with
 * the user's.
 */
#include "privatefile.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace
{
// The user this process runs as; empty when the token cannot be read.
std::vector<BYTE> currentUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // This call only asks for the size and is expected to fail; a size of 0 is refused below.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const bool ok =
        size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0;
    CloseHandle(token);
    return ok ? buffer : std::vector<BYTE>();
}

PSID sidOf(std::vector<BYTE> &user)
{
    // The SID points inside `user`, so the vector must outlive the returned pointer and must not
    // be resized.
    return reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
}
} // namespace

bool createPrivateFile(const QString &path, QFile &file)
{
    std::vector<BYTE> user = currentUser();
    if (user.empty())
        return false;
    LPWSTR sid = nullptr;
    if (!ConvertSidToStringSidW(sidOf(user), &sid))
        return false;
    // A protected DACL: full access for this user, nothing inherited.
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    // The wstring holds its own copy of the SID text, so the buffer can be freed here.
    LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // CREATE_NEW fails on any existing name, a link included.
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_WRITE, FILE_SHARE_READ,
                    &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The descriptor is applied when the file is created, so it can be freed once CreateFileW
    // returns.
    LocalFree(descriptor);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    // When _open_osfhandle fails, the handle is still owned here and must be closed; when it
    // succeeds, the descriptor owns it.
    if (fd < 0) {
        CloseHandle(handle);
        return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        // Closing the descriptor also closes the handle it owns; once the open succeeds, QFile
        // closes it through AutoCloseHandle.
        _close(fd);
        return false;
    }
    return true;
}

bool isOwnRegularFile(const QString &path)
{
    const auto *name = reinterpret_cast<const wchar_t *>(path.utf16());
    // The attributes are those of the link itself, so a symbolic link or junction is refused
    // rather than followed.
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;
    std::vector<BYTE> user = currentUser();
    if (user.empty())
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // `owner` points into `descriptor`, so the comparison must come before LocalFree.
    const bool own = owner && EqualSid(owner, sidOf(user));
    LocalFree(descriptor);
    return own;
}
