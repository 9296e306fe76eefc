#include "platform/NetworkVolume.h"

#include <QFile>

#include <sys/vfs.h>

#include <array>

namespace {

// Magic numbers from linux/magic.h and the file systems' own headers. FUSE is left out: it carries
// local disks (NTFS, exFAT) as often as remote ones.
constexpr std::array<unsigned long, 13> kNetworkTypes = {
    0x6969UL,     // NFS
    0x517BUL,     // SMB
    0xFE534D42UL, // SMB2
    0xFF534D42UL, // CIFS
    0x73757245UL, // Coda
    0x5346414FUL, // OpenAFS
    0x6B414653UL, // kAFS
    0x01021997UL, // 9P
    0x00C36400UL, // Ceph
    0x564CUL,     // NCP
    0x0BD00BD0UL, // Lustre
    0x13661366UL, // OrangeFS
    0x47504653UL, // GPFS
};

} // namespace

namespace NetworkVolume {

bool isNetworkFileSystemType(long type) {
    // f_type is signed on some ABIs: compare the low 32 bits.
    const unsigned long magic = static_cast<unsigned long>(type) & 0xFFFFFFFFUL;
    for (unsigned long known : kNetworkTypes) {
        if (magic == known) {
            return true;
        }
    }
    return false;
}

std::optional<bool> isNetworkVolume(const QString& path) {
    struct statfs info {};
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return isNetworkFileSystemType(static_cast<long>(info.f_type));
}

} // namespace NetworkVolume
