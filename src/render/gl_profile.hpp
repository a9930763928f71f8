#pragma once
// The GL the renderer draws through: OpenGL 3.3 core (the desktop) or OpenGL ES 3.0 (a phone, or
// Mesa's ES driver in the profile test). The shaders are written once without a version line; the
// profile read from the current context at start-up puts the right one (and, for ES, the default
// precisions) in front of every shader it compiles.

#include <string>

namespace vantor::render {

enum class GlApi { core33, es30 };

struct GlProfile {
    GlApi api = GlApi::core33;

    // The profile of the context current on this thread (it must have one).
    static GlProfile current();

    // The lines every shader starts with: "#version 330 core", or "#version 300 es" and precisions.
    const char* shader_header() const;
    // The version line alone, for a library that adds its own (the inspector's interface).
    const char* version_line() const;
    const char* name() const { return api == GlApi::es30 ? "OpenGL ES 3.0" : "OpenGL 3.3 core"; }
};

// Compiles and links one program from its vertex and fragment source parts (each list joined in
// order after the profile's header). Returns 0 and says why in `error` (prefixed by `what`). With
// `retrievable` the driver is asked to keep the program's binary (program_cache.hpp).
unsigned link_program(const GlProfile& profile, const char* what, const char* const* vertex_parts,
                      int vertex_count, const char* const* fragment_parts, int fragment_count,
                      std::string& error, bool retrievable = false);

} // namespace vantor::render
