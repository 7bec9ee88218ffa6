/*
 * Writes a zip archive entry by entry through libzip. Each name is stored as raw bytes, and
 * entries flagged as links get a Unix symbolic-link mode, so tests can build archives whose names
 * and attributes are hostile. On any failure the archive is discarded and false is returned.
 */
#include "RawZip.h"

#include <QFile>
#include <sys/stat.h>
#include <zip.h>

namespace testing_support {

bool writeRawZip(const QString &path, const QList<RawZipEntry> &entries)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return false;
    for (const RawZipEntry &e : entries) {
        // The archive keeps the buffers until it closes, which happens below.
        zip_source_t *src =
            zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        const zip_int64_t index =
            src ? zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW) : -1;
        if (index < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        if (e.link) {
            // libzip stores the Unix mode in the high 16 bits of the external attributes when the
            // system is ZIP_OPSYS_UNIX.
            const zip_uint32_t mode = S_IFLNK | 0777;
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             mode << 16);
        }
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        return false;
    }
    return true;
}

} // namespace testing_support
