/*
 * Builds a RealPlatform over a hand-made drive table and checks, through the file services it
 * hands out, that this table decides the current drive and directory.
 */
#include "platform/real_platform.h"

#include <gtest/gtest.h>

namespace fbwidth::platform {
namespace {

TEST(RealPlatform, ServesTheDrivesItWasGiven) {
  DriveTable drives;
  // Slot 4 is drive E; with its root at "/", the host directory /tmp reads back as \tmp.
  drives.roots['E' - 'A'] = "/";
  drives.current_drive = 'E';
  drives.working_directory = "/tmp";
  RealPlatform real(drives);
  Platform platform = real.platform();
  EXPECT_EQ(platform.files.current_drive(), 'E');
  std::string directory;
  ASSERT_TRUE(platform.files.current_directory('E', directory).ok());
  EXPECT_EQ(directory, "\\tmp");
  EXPECT_EQ(platform.files.current_directory('C', directory).error, kDosInvalidDrive);
}

}  // namespace
}  // namespace fbwidth::platform
