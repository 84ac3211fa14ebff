// Linked into every test program: the program keeps the settings of what it
// runs in a folder of its own, made empty at its start (under the build
// folder) and removed at its end.  So a monitor that a test starts neither
// reads the user's kept settings nor leaves its own to the next test; a test
// that looks at the kept settings names a folder of its own.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class OwnSettingsFolder {
  public:
    OwnSettingsFolder() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::path(KESTRA_BINARY_DIR) / "test-config";
        std::filesystem::create_directories(base, ec);
        std::string name = (base / "run-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            // No folder of its own: one that does not exist, so that
            // nothing is read, and a save fails rather than lands anywhere.
            name = (base / "none").string();
        } else {
            folder_ = name;
        }
        ::setenv("XDG_CONFIG_HOME", name.c_str(), 1);
    }
    ~OwnSettingsFolder() {
        // Only the program itself: a forked child that ends normally runs
        // this too.
        if (folder_.empty() || ::getpid() != owner_) return;
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    OwnSettingsFolder(const OwnSettingsFolder&) = delete;
    OwnSettingsFolder& operator=(const OwnSettingsFolder&) = delete;

  private:
    std::string folder_;
    pid_t owner_ = ::getpid();
};

const OwnSettingsFolder own_settings_folder;

}  // namespace
