// On-disk cache of baked navigation meshes, one file per geometry-and-settings key.
// The file ends with a checksum of everything before it, so a truncated or damaged file is
// recognised and rebuilt instead of being handed to Detour.
#pragma once

#include <DetourNavMesh.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/nav/nav_mesh.hpp"

namespace ardun::nav_cache {

struct File {
    dtNavMeshParams params{};
    std::vector<std::vector<unsigned char>> tiles;
};

// Hash of the geometry, every bake setting and the file format.
uint64_t key(std::span<const Vec3> vertices, std::span<const int> triangles,
             const NavMeshSettings& settings);
std::string fileName(uint64_t key);

// nullopt (with the reason in *why) when the file is unreadable, damaged or for another key.
std::optional<File> read(const std::filesystem::path& path, uint64_t key, std::string* why);
// Writes through a temporary file and a rename, so readers never see half a file.
bool write(const std::filesystem::path& path, uint64_t key, const dtNavMesh& mesh,
           std::string* why);

}  // namespace ardun::nav_cache
