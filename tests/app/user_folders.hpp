// A fresh folder for one test with the desktop's config and state folders pointed into it, so
// the game's settings and logs land there; the environment is put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class UserFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test name and process id together keep tests running at the same time in separate
        // processes out of each other's folders.
        root_ = std::filesystem::temp_directory_path() /
                ("ardun-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "-" + std::to_string(::getpid()));
        // Clears what an interrupted run with the same name and process id may have left behind.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            const char* old = std::getenv(name);
            // An unset variable is saved as nullopt, distinct from one set to an empty string, so
            // teardown can unset the first and restore the second.
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            ::setenv(name, (root_ / name).c_str(), 1);
        }
    }
    // An override in a derived fixture has to call this itself, after releasing whatever it still
    // uses in the folder, or the changed environment leaks into later tests.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::filesystem::remove_all(root_);
    }

    std::string settingsPath() const {
        return (root_ / "XDG_CONFIG_HOME" / "ardun" / "settings.json").string();
    }
    std::string logPath() const {
        return (root_ / "XDG_STATE_HOME" / "ardun" / "ardun.log").string();
    }
    std::string path(const std::string& name) const { return (root_ / name).string(); }

    // A file that is missing or cannot be opened reads as an empty string, not as a failure.
    static std::string read(const std::string& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Creates missing parent folders first, since opening a stream does not, and replaces any
    // earlier content.
    static void write(const std::string& file, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << text;
    }

  private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
