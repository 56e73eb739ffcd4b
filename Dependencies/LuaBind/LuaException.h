#pragma once
// The exception that carries a Lua error into C++.
#include <exception>
#include <string>

#include "lua.hpp"

namespace VeltraLua {

// Thrown by the protected operations of LuaRef (calls, table access, casts) when Lua reports an
// error. what() is the Lua error text unchanged, e.g. "Scripts/Door.lua:12: attempt to call a nil value".
class LuaException : public std::exception {
public:
    explicit LuaException(std::string message, int code = LUA_ERRRUN) : message_(std::move(message)), code_(code) {}

    // Takes the error object on top of the stack (and pops it).
    static LuaException FromStack(lua_State* L, int code);

    const char* what() const noexcept override { return message_.c_str(); }
    // The status Lua reported: LUA_ERRRUN, LUA_ERRMEM, LUA_ERRERR, LUA_ERRSYNTAX, ...
    int code() const noexcept { return code_; }

private:
    std::string message_;
    int code_;
};

}  // namespace VeltraLua
