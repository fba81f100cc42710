// The Layout command texts the shader utility issues, made to fit the
// host's command buffer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace umbrafold {

// A command text holds at most this many characters (the buffer's 1024 with
// its terminator).
inline constexpr size_t kMaxCommandLength = 1023;

// A name as one command word: as it is when it holds no blank, tab, line
// break or double quote (and is not empty); otherwise in double quotes,
// with each double quote and backslash preceded by a backslash, so that the
// host reads it back as one word.
std::string commandWord(std::string_view name);

// "Surf_SetSurf SURFACE OBJECT"; nothing when the text would be longer than
// kMaxCommandLength: a cut name would select the wrong surface.
std::optional<std::string> setSurfaceCommand(std::string_view surface,
                                             std::string_view object);
// "Surf_AddShader SERVER" or "Surf_RemShader SERVER".
std::optional<std::string> shaderCommand(bool add, std::string_view server);

} // namespace umbrafold
