// How many bytes the attachments of one download reply may bring: each at
// most the Size that its file entry declares, all together at most the sum
// of the declared Sizes. The SOAP runtime reads the whole envelope before the
// first attachment, so the limits are known before any byte is written; a
// reply that goes beyond them is cut off, whatever it announces itself.
#pragma once

#include <QHash>
#include <QString>

#include <vector>

class xUpdateServiceNS2__ApplicationPartFile;

class AttachmentLimits
{
public:
    // No limits: the hooks used outside a download call (their own tests).
    AttachmentLimits() = default;
    explicit AttachmentLimits(const std::vector<xUpdateServiceNS2__ApplicationPartFile *> *files);

    bool isLimited() const { return limited; }
    // The most bytes the attachment `id` may have, or -1 when only the total
    // holds for it (no limits, or no file entry names it).
    qint64 forAttachment(const QString &id) const;
    // The most bytes of all attachments together, or -1 without limits.
    qint64 total() const { return limited ? totalBytes : -1; }

private:
    bool limited = false;
    qint64 totalBytes = 0;
    QHash<QString, qint64> perId;
};
