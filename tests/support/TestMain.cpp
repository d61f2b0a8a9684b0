// The main of every test executable: the environment that tests and the child
// processes they start rely on, also when a test executable is run by hand.

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TAVRELLO_SOURCE_DIR", TAVRELLO_SOURCE_TREE, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
