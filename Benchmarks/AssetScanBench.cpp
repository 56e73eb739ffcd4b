// The start-up asset scan on Mesa: an asset folder holding the assets our tools make (the
// skybox faces, the basic models) plus 200 generated textures (100 PNG, 100 DXT1 DDS with mip
// chains), 50 generated models (25 copies of the made FBX files, 25 OBJ grids) and 50 material
// files naming the generated textures. Every iteration starts from empty caches and a new asset
// manager, then walks the whole folder as InitOpenGL does.
//
// Reported per scan: the wall time of the walk, and the time spent inside each cache's owner
// (textures: jpg, png, tga, dds; materials; models: fbx, obj, md5mesh), measured by wrapping the
// owners the asset manager registered. The rest of the walk (listing, bookkeeping) is "other".
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "Core/AssetManager.h"
#include "Core/UserFolder.h"
#include "Graphics/Material.h"
#include "Graphics/MeshCache.h"
#include "Graphics/Texture.h"

namespace fs = std::filesystem;

namespace {

// Measures a scan of an asset folder and splits its time among the caches that the files feed. The
// first benchmark run builds World once through TheWorld: a hidden GL context, then a scratch
// folder filled by LayOut, which becomes the working directory. BM_AssetScan goes on only if World
// reports ok. In each iteration it drops the singletons, wraps the fresh manager's loaders in
// timers and only then starts the clocks and scans. The wrappers write into maps local to the
// benchmark, so the manager is dropped again before it ends.
constexpr int kPngTextures = 100;
constexpr int kDdsTextures = 100;
constexpr int kModelCopies = 25;
constexpr int kObjModels = 25;
constexpr int kMaterials = 50;

// Small deterministic generator for the pixel data.
uint32_t Next(uint32_t& state) {
    // The unsigned product wraps modulo 2^32, and the caller's state advances on each call. The
    // low bits of such a generator repeat after short periods, so the return value keeps just the
    // upper 24.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    // An output stream does not create missing folders, so they have to exist before it opens. The
    // temporary stream closes at the end of its statement, which leaves the file complete on
    // return.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A 128x128 RGBA PNG: a gradient with noise, different for each index.
void WritePng(const fs::path& path, int index) {
    const int size = 128;
    std::vector<unsigned char> pixels(size * size * 4);
    uint32_t seed = 17u + static_cast<uint32_t>(index);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            unsigned char* p = &pixels[(y * size + x) * 4];
            // The cast keeps the value modulo 256, so the index shifts the gradient round: x = 127
            // with index 99 gives 353, stored as 97.
            p[0] = static_cast<unsigned char>(x * 2 + index);
            p[1] = static_cast<unsigned char>(y * 2);
            p[2] = static_cast<unsigned char>(Next(seed));
            p[3] = 255;
        }
    fs::create_directories(path.parent_path());
    // The last argument is the row stride in bytes, 128 * 4 = 512, with no padding between rows.
    stbi_write_png(path.string().c_str(), size, size, 4, pixels.data(), size * 4);
}

// A 128x128 DXT1 DDS with its whole mip chain (8 levels), blocks of two noise colours.
void WriteDds(const fs::path& path, int index) {
    const unsigned size = 128, levels = 8;
    std::vector<unsigned char> data;
    uint32_t seed = 991u + static_cast<uint32_t>(index);
    for (unsigned level = 0, w = size; level < levels; ++level, w = std::max(1u, w / 2)) {
        // Rounding up gives the 2x2 and 1x1 levels one whole block each. The sides 128 down to 1
        // give 1024 + 256 + 64 + 16 + 4 + 1 + 1 + 1 = 1367 blocks, or 10936 bytes.
        const unsigned blocks = ((w + 3) / 4) * ((w + 3) / 4);
        for (unsigned b = 0; b < blocks; ++b) {
            // Next yields 24 bits, so one draw covers both overlapping 16-bit colours, while the
            // 32 bits of texel indices need a second draw shifted up by 8.
            const uint32_t colours = Next(seed), texels = Next(seed) ^ (Next(seed) << 8);
            const uint16_t c0 = static_cast<uint16_t>(colours | 0x8000), c1 = static_cast<uint16_t>(colours >> 8);
            unsigned char block[8];
            std::memcpy(block, &c0, 2);
            std::memcpy(block + 2, &c1, 2);
            std::memcpy(block + 4, &texels, 4);
            data.insert(data.end(), block, block + 8);
        }
    }
    // The 4-byte magic and the 124-byte header make 128 bytes. The offsets below count from the
    // start of the file, magic included, and fields left unset stay zero.
    std::vector<unsigned char> bytes(128, 0);
    auto put32 = [&](size_t offset, uint32_t v) { std::memcpy(&bytes[offset], &v, 4); };
    std::memcpy(bytes.data(), "DDS ", 4);
    put32(4, 124);
    // These flags declare the mip count and the top level's byte size to be present, so the fields
    // at offsets 28 and 20 must be filled.
    put32(8, 0x1007 | 0x20000 | 0x80000);
    put32(12, size);
    put32(16, size);
    // The size of the top level alone, 32 * 32 blocks * 8 bytes = 8192, not of the whole chain.
    put32(20, (size / 4) * (size / 4) * 8);
    put32(28, levels);
    put32(76, 32);
    put32(80, 4);
    std::memcpy(&bytes[84], "DXT1", 4);
    put32(108, 0x401008);
    bytes.insert(bytes.end(), data.begin(), data.end());
    WriteBytes(path, bytes);
}

// An OBJ grid of n x n quads with a wave, normals and uvs; its size varies with the index.
void WriteObj(const fs::path& path, int index) {
    // Gives 16, 24, 32, 40 or 48 quads a side. Indices 0 and 5 share a size, but the index also
    // shifts the phase of the wave, so their heights differ.
    const int n = 16 + (index % 5) * 8;
    std::string text = "# generated grid\n";
    char line[128];
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const float fx = static_cast<float>(x) / n, fy = static_cast<float>(y) / n;
            std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\nvt %.4f %.4f\nvn 0 1 0\n", fx * 10 - 5,
                          0.3f * std::sin(fx * 6.283f + index), fy * 10 - 5, fx, fy);
            text += line;
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // OBJ indices start at 1 and each row holds n + 1 vertices. With n = 16 the first quad
            // has a = 1, b = 2, c = 18 and d = 19. Each vertex wrote one v, vt and vn, so one
            // index serves all three. The order a, c, d, b makes the face point up, like its
            // normal.
            const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
            std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d, b,
                          b, b);
            text += line;
        }
    WriteText(path, text);
}

std::string Padded(int i) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%03d", i);
    return buffer;
}

// Which cache an extension's owner feeds.
const char* CacheOf(const std::string& extension) {
    // Expects the extension in lower case without its dot. The result is a string literal, so
    // callers may keep the pointer.
    if (extension == "jpg" || extension == "png" || extension == "tga" || extension == "dds") return "textures";
    if (extension == "material") return "materials";
    if (extension == "fbx" || extension == "obj" || extension == "md5mesh") return "models";
    // An extension without a cache is neither counted nor wrapped, so its loading time ends up in
    // "other".
    return nullptr;
}

using Clock = std::chrono::steady_clock;

// The constructor returns at the first failure with the reason in error and ok still false. That
// counts as a finished construction, so the destructor still removes a scratch folder already
// made.
struct World {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string error;
    std::map<std::string, int> files; // by cache, as laid out
    fs::path scratchFolder;
    bool ok = false;

    ~World() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!scratchFolder.empty()) fs::remove_all(scratchFolder, ec);
    }

    World() {
        // The final 0 keeps a value already set in the environment. This and the driver hint must
        // come before SDL starts video and creates the context, which is when they are read.
        setenv("LP_NUM_THREADS", "2", 0);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return;
        }
        // SDL applies these attributes when it creates the window and context, so they must be set
        // first.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("AssetScanBench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !(context = SDL_GL_CreateContext(window))) {
            error = "no GL 4.3 core context";
            return;
        }
        glewExperimental = GL_TRUE;
        const GLenum glew = glewInit();
        // Result 4 is tolerated if the context still answers a version query.
        if (glew != GLEW_OK && !(glew == 4 && glGetString(GL_VERSION))) {
            error = "glewInit failed";
            return;
        }
        // Takes off an error that glewInit may leave behind on a core context, so that later
        // checks do not see it.
        glGetError();

        char scratch[] = "/tmp/veltra-assetscan-XXXXXX";
        if (!mkdtemp(scratch)) {
            error = "mkdtemp failed";
            return;
        }
        const fs::path root = scratch;
        // Recorded before anything is written, so that a failed LayOut is cleaned up too.
        scratchFolder = root;
        fs::create_directories(root / "user");
        Veltra::SetUserFolderForTests((root / "user").string());
        if (!LayOut(root / "Assets")) return;
        // Relative paths now resolve inside the scratch folder, for the whole process and until it
        // exits.
        if (chdir(root.c_str()) != 0) {
            error = "chdir failed";
            return;
        }
        ok = true;
    }

    // The made assets from the game folder, then the generated ones.
    bool LayOut(const fs::path& assets) {
        const fs::path game = fs::path(VELTRA_SOURCE_DIR) / "Game" / "Assets";
        const fs::path made[] = {game / "BasicModels" / "cube.fbx", game / "BasicModels" / "sphere.fbx"};
        for (const fs::path& model : made)
            if (!fs::exists(model)) {
                error = "missing made asset " + model.string() + " (build the asset targets first)";
                return false;
            }
        fs::copy(game, assets, fs::copy_options::recursive);
        // Counts the copied files before any are generated. The generated ones are added from the
        // constants below, so running this loop later would count them twice.
        for (const auto& entry : fs::recursive_directory_iterator(assets)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && extension.size() > 1)
                if (const char* cache = CacheOf(extension.substr(1))) ++files[cache];
        }

        const fs::path generated = assets / "Generated";
        for (int i = 0; i < kPngTextures; ++i) WritePng(generated / "Textures" / ("png_" + Padded(i) + ".png"), i);
        for (int i = 0; i < kDdsTextures; ++i) WriteDds(generated / "Textures" / ("dds_" + Padded(i) + ".dds"), i);
        // copy_file does not create its target folder, and the copies come before WriteObj, which
        // would.
        fs::create_directories(generated / "Models");
        for (int i = 0; i < kModelCopies; ++i)
            fs::copy_file(made[i % 2], generated / "Models" / ("copy_" + Padded(i) + ".fbx"));
        for (int i = 0; i < kObjModels; ++i) WriteObj(generated / "Models" / ("grid_" + Padded(i) + ".obj"), i);
        for (int i = 0; i < kMaterials; ++i) {
            // Odd indices name a DDS and even ones a PNG, 25 of each. Material 7 uses dds_007.dds.
            // This needs kMaterials to be no larger than either texture count.
            const std::string texture = i % 2 ? "dds_" + Padded(i) + ".dds" : "png_" + Padded(i) + ".png";
            WriteText(generated / "Materials" / ("mat_" + Padded(i) + ".material"),
                      "<Material>\n    <MaterialName name=\"Generated" + Padded(i) +
                          "\"/>\n    <diffuse r=\"1\" g=\"1\" b=\"1\" a=\"1\"/>\n"
                          "    <diffuseMap filepath=\"Generated/Textures/" + texture + "\"/>\n</Material>\n");
        }
        files["textures"] += kPngTextures + kDdsTextures;
        files["models"] += kModelCopies + kObjModels;
        files["materials"] += kMaterials;
        return true;
    }
};

World& TheWorld() {
    // Built on the first call, inside the first benchmark run, and kept until exit, so later calls
    // reuse the same context and folder.
    static World world;
    return world;
}

void EmptyCaches() {
    AssetManager::DestroyInstance();
    MeshCache::DestroyInstance();
    MaterialCache::DestroyInstance();
    TextureCache::DestroyInstance();
    // Waits for the GL work of the deletions, so that it does not run into the next timed scan.
    glFinish();
}

void BM_AssetScan(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    std::map<std::string, double> byCache; // seconds, summed over iterations
    std::map<std::string, int> loaded;     // files each cache took in the last scan
    double walls = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyCaches();
        AssetManager* manager = AssetManager::GetInstance();
        // Holds the last scan only, whereas byCache keeps adding up and is divided by the
        // iteration count at the end.
        loaded.clear();
        for (const std::string& extension : manager->GetRegisteredExtensions()) {
            const char* cache = CacheOf(extension);
            const AssetOwner* owner = cache ? manager->FindOwner(extension) : nullptr;
            if (!owner) continue;
            // Starts from a copy so that only load changes. The lambda keeps its own copy of the
            // old loader, because registering under the same extension replaces the owner it came
            // from.
            AssetOwner timed = *owner;
            timed.load = [load = owner->load, cache, &byCache, &loaded](FileEntry& entry) {
                const auto start = Clock::now();
                const bool took = load(entry);
                byCache[cache] += std::chrono::duration<double>(Clock::now() - start).count();
                if (took) ++loaded[cache];
                return took;
            };
            manager->RegisterOwner(extension, timed);
        }
        state.ResumeTiming();

        const auto start = Clock::now();
        manager->LoadDirectory("", manager->rootRegistry);
        // Brings pending GL work into the wall time. This wait lies outside the wrapped loaders,
        // so it counts as "other".
        glFinish();
        walls += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    double inOwners = 0.0;
    for (const char* cache : {"textures", "materials", "models"}) {
        // Seconds over all scans become milliseconds per scan: 1.5 s over 3 scans gives 500. A
        // cache that loaded nothing gets a zero entry from operator[].
        state.counters[std::string(cache) + "_ms"] = byCache[cache] / n * 1e3;
        state.counters[std::string(cache) + "_files"] = loaded[cache];
        inOwners += byCache[cache];
    }
    state.counters["other_ms"] = (walls - inOwners) / n * 1e3;
    std::printf("\nAsset scan by cache (mean of %d scans, wall time %.1f ms):\n", static_cast<int>(n),
                walls / n * 1e3);
    for (const char* cache : {"textures", "materials", "models"})
        std::printf("  %-9s %4d of %4d files  %8.1f ms\n", cache, loaded[cache], world.files[cache],
                    byCache[cache] / n * 1e3);
    std::printf("  %-9s %28.1f ms\n", "other", (walls - inOwners) / n * 1e3);
    std::fflush(stdout);
    // The wrapped loaders refer to byCache and loaded, which die on return, so the manager must
    // not outlive this call.
    EmptyCaches();
}
// The iteration count is fixed because each scan is long, and real time is reported so that work
// on other threads and waiting count as well.
BENCHMARK(BM_AssetScan)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
