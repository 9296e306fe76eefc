/*
 * Checks the verdict on raw file system type numbers, then on real folders, where a folder that
 * does not exist gives no answer instead of false.
 */
#include "platform/NetworkVolume.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST(NetworkVolumeTest, TellsNetworkFileSystemTypes) {
    struct Case {
        long type;
        bool network;
    };
    // 0xFE534D42 passes through int, so it arrives negative in a 64-bit long; the sign-extended
    // form must still match.
    for (const Case& c :
         {Case{0x6969, true}, Case{0xFF534D42L, true}, Case{static_cast<int>(0xFE534D42), true},
          Case{0x517B, true}, Case{0xEF53, false} /* ext4 */, Case{0x01021994, false} /* tmpfs */,
          Case{0x9123683E, false} /* btrfs */, Case{0x65735546, false} /* FUSE */}) {
        EXPECT_EQ(NetworkVolume::isNetworkFileSystemType(c.type), c.network) << std::hex << c.type;
    }
}

TEST(NetworkVolumeTest, LocalAndUnknownFolders) {
    TempHome home;
    EXPECT_EQ(NetworkVolume::isNetworkVolume(home.workDir()), std::optional<bool>(false));
    EXPECT_EQ(NetworkVolume::isNetworkVolume(home.workDir() + "/missing"), std::nullopt);
}
