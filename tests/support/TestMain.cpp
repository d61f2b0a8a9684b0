// The main of every test executable: the environment that tests and the child
// processes they start rely on, also when a test executable is run by hand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TAVRELLO_SOURCE_DIR", TAVRELLO_SOURCE_TREE, 0);
    // A settings folder of the process's own: the viewer's options and what Qt's file
    // dialogs remember (QtProject.conf) never reach the user's.
    std::string config = (std::filesystem::temp_directory_path() / "tavrello-test-config-XXXXXX").string();
    const bool privateConfig = ::mkdtemp(config.data()) != nullptr;
    if (privateConfig)
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (privateConfig) {
        std::error_code ignored;
        std::filesystem::remove_all(config, ignored);
    }
    return result;
}
