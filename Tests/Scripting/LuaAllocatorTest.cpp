// The script state's allocator: small blocks from its own chunks, large ones from the heap, and the
// contents kept whenever a block moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "Scripting/LuaAllocator.h"
#include "lua.hpp"

namespace {

// Passes the allocator as the user-data argument, in the order a Lua state uses for its lua_Alloc
// function, so the tests enter by the same door as a real state.
void* Alloc(LuaAllocator& a, void* block, size_t oldSize, size_t newSize) {
    return LuaAllocator::Allocate(&a, block, oldSize, newSize);
}

// Byte i holds seed + i modulo 256, so a block that was shifted, overwritten or only partly copied
// no longer matches in Holds.
void Fill(void* block, size_t n, unsigned char seed) {
    auto* bytes = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
}

bool Holds(const void* block, size_t n, unsigned char seed) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] != static_cast<unsigned char>(seed + i)) return false;
    return true;
}

TEST(LuaAllocator, ResizingKeepsTheContentsAcrossEverySizeBoundary) {
    LuaAllocator a;
    struct Step {
        size_t from, to;
    };
    for (const Step& s : {Step{1, 16}, Step{16, 17}, Step{40, 8}, Step{100, 512}, Step{512, 513}, Step{300, 4000},
                          Step{4000, 200}, Step{4000, 9000}, Step{9000, 600}, Step{24, 24}}) {
        void* block = Alloc(a, nullptr, LUA_TTABLE, s.from);  // a type tag where the old size would be
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        Fill(block, s.from, 7);
        void* moved = Alloc(a, block, s.from, s.to);
        ASSERT_NE(moved, nullptr);
        // A resize must keep the smaller of the two sizes: 300 to 4000 keeps 300 bytes, 4000 to
        // 200 keeps 200.
        EXPECT_TRUE(Holds(moved, s.from < s.to ? s.from : s.to, 7)) << s.from << " -> " << s.to;
        // Sizes round up to classes 16 bytes wide. 1 and 16 both give class 1, so that block stays
        // put; 16 to 17 goes from class 1 to class 2 and may move.
        if (s.from <= 512 && s.to <= 512 && (s.from + 15) / 16 == (s.to + 15) / 16) {
            EXPECT_EQ(moved, block);  // same class: kept in place
        }
        EXPECT_EQ(Alloc(a, moved, s.to, 0), nullptr);
    }
    EXPECT_EQ(Alloc(a, nullptr, 0, 0), nullptr);
}

TEST(LuaAllocator, SmallBlocksComeFromSharedChunksAndFreedOnesAreReused) {
    LuaAllocator a;
    std::vector<void*> blocks;
    std::set<void*> distinct;
    for (int i = 0; i < 5000; ++i) {
        // Sizes run 8, 24, 40 up to 472, one in each of thirty classes, all within the 512-byte
        // limit for small blocks.
        const size_t size = 8 + static_cast<size_t>(i % 30) * 16;
        void* block = Alloc(a, nullptr, 0, size);
        ASSERT_NE(block, nullptr);
        Fill(block, size, static_cast<unsigned char>(i));
        blocks.push_back(block);
        distinct.insert(block);
    }
    EXPECT_EQ(distinct.size(), blocks.size());
    for (int i = 0; i < 5000; ++i) {
        const size_t size = 8 + static_cast<size_t>(i % 30) * 16;
        // Checked only after all blocks are filled, so two blocks that overlap would show as a
        // broken pattern in the earlier one.
        ASSERT_TRUE(Holds(blocks[static_cast<size_t>(i)], size, static_cast<unsigned char>(i))) << i;
    }
    const size_t chunks = a.ChunkCount();
    // Under 40 chunks for 5000 blocks means at least 128 blocks to a chunk on average.
    EXPECT_LT(chunks, 40u);
    for (int i = 0; i < 5000; ++i) Alloc(a, blocks[static_cast<size_t>(i)], 8 + static_cast<size_t>(i % 30) * 16, 0);
    for (int i = 0; i < 5000; ++i) Alloc(a, nullptr, 0, 8 + static_cast<size_t>(i % 30) * 16);
    EXPECT_EQ(a.ChunkCount(), chunks);  // the freed blocks served the second round
}

TEST(LuaAllocator, CarriesALuaStateThroughAHeavyWorkload) {
    LuaAllocator a;
    // The strings built below reach 704 characters (699 from string.rep plus five digits), so the
    // state uses both small and large blocks and resizes its tables many times.
    lua_State* L = lua_newstate(&LuaAllocator::Allocate, &a);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    const char* work =
        "local t = {}\n"
        "for i = 1, 20000 do t[i] = string.rep('x', i % 700) .. i end\n"
        "for i = 1, 20000, 2 do t[i] = nil end\n"
        "local u = {} for i = 2, 20000, 2 do u[#u + 1] = t[i] end\n"
        "local s = table.concat(u, ',')\n"
        "local m = {} for i = 1, 5000 do m['k' .. i] = {i, i * 2, tostring(i)} end\n"
        "collectgarbage() collectgarbage()\n"
        "assert(#s > 0 and m.k4000[3] == '4000')\n"
        "local n = 0 for _ in pairs(t) do n = n + 1 end\n"
        "return n";
    ASSERT_EQ(luaL_dostring(L, work), LUA_OK) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tointeger(L, -1), 10000);
    // The state frees its memory through the allocator, so it must close before `a` goes out of
    // scope.
    lua_close(L);
}

} // namespace
