/*
 * Turns a download reply's file entries into one limit per attachment id and a limit for all of
 * them together; no list at all still counts as limited, with a total of zero.
 */
#include "attachmentlimits.h"

#include "soapStub.h"

AttachmentLimits::AttachmentLimits(
    const std::vector<xUpdateServiceNS2__ApplicationPartFile *> *files)
    : limited(true)
{
    if (!files)
        return;
    for (const auto *file : *files) {
        if (!file)
            continue;
        // Entries without an id still count toward the total.
        totalBytes += qint64(file->Size);
        if (!file->AttachmentUUID)
            continue;
        const QString id = QString::fromStdString(*file->AttachmentUUID);
        // Two entries may name the same attachment; the larger Size holds.
        perId[id] = qMax(perId.value(id), qint64(file->Size));
    }
}

qint64 AttachmentLimits::forAttachment(const QString &id) const
{
    return limited ? perId.value(id, -1) : -1;
}
